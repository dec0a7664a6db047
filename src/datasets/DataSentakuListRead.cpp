// The data-set list control: reading and sorting the lists, single-row reads,
// branch rows and the small look-ups.
#include "datasets/DataListSql.h"
#include "datasets/DataSentakuListCtl.h"

#include "database/DataModule.h"
#include "database/DataModuleMisc.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QRegularExpression>

using namespace datalistsql;

namespace {

const QString MsgGetList = QStringLiteral("データリストの取得に失敗しました。");
const QString MsgGetChildList = QStringLiteral("(子)データリストの取得に失敗しました。");
const QString MsgExistCheck = QStringLiteral("データリストの登録チェックに失敗しました。");

// A SELECT is put together from one of these openings, VersionColumns and the gated columns. The
// openings end in a comma and VersionColumns does not, so whatever readGatedColumns adds has to
// bring its own.
const QString MainColumns1 =
    QStringLiteral("SELECT REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,");
const QString FreeColumns1 =
    QStringLiteral("SELECT REC,SHOUGOU,ENTTEXT,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,");
// The constant ROWNO gives a main row the same columns as a branch row, so GetDataListRecord can
// read either table with one loop.
const QString SingleColumns1 = QStringLiteral(
    "SELECT REC,0 AS ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,");
const QString ChildColumns1 = QStringLiteral(
    "SELECT REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,");
const QString VersionColumns =
    QStringLiteral("VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3");

// Order texts for rows with a name (ENTTEXT filled) and for free rows (ENTTEXT empty). A null
// pointer becomes an empty QString in Execute, which then adds no ORDER BY.
struct SortOrders {
    const char *namedAsc;
    const char *namedDesc;
    const char *freeAsc;
    const char *freeDesc;
};

// The orders end in REC so that rows with equal keys keep a fixed sequence. Sorting by name or
// data code lists the highest NENDO first within equal keys in both directions; only the main key
// and REC turn round.
SortOrders sortOrders(TVqSortField AField)
{
    switch (AField) {
    case vqsfRec:
        return {"ORDER BY REC", "ORDER BY REC DESC", nullptr, nullptr};
    case vqsfName:
        return {"ORDER BY ENTTEXT,NENDO DESC,REC", "ORDER BY ENTTEXT DESC,NENDO DESC,REC DESC", "ORDER BY REC",
                "ORDER BY REC DESC"};
    case vqsfNendo:
        return {"ORDER BY NENDO,REC", "ORDER BY NENDO DESC,REC DESC", "ORDER BY REC", "ORDER BY REC DESC"};
    case vqsfKikan:
        return {"ORDER BY KISHU,REC", "ORDER BY KISHU DESC,REC DESC", "ORDER BY REC", "ORDER BY REC DESC"};
    case vqsfPath:
        return {"ORDER BY UPPER(PASNAME),REC", "ORDER BY UPPER(PASNAME) DESC,REC DESC", "ORDER BY PASNAME,REC",
                "ORDER BY PASNAME DESC,REC DESC"};
    case vqsfDataVer:
        return {"ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC",
                "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC", "ORDER BY REC",
                "ORDER BY REC DESC"};
    case vqsfDataCode:
        return {"ORDER BY DATACODE,NENDO DESC,REC", "ORDER BY DATACODE DESC,NENDO DESC,REC DESC", "ORDER BY REC",
                "ORDER BY REC DESC"};
    case vqsfCustom:
        break;
    }
    return {nullptr, nullptr, nullptr, nullptr};
}

bool isColumnSort(TVqSortField AField)
{
    // Relies on the order of the enumerators: a new column sort has to lie between these two, or
    // Execute will not split named and free rows for it.
    return AField >= vqsfName && AField <= vqsfDataCode;
}

// The caller's own order is accepted only as "ORDER BY" and list columns
// (optionally in UPPER(...)) with ASC or DESC, so that nothing else can reach
// the statement; any other text orders by REC.
QString safeOrderText(const QString &AOrderText)
{
    // The whole text must match. "order by upper(PASNAME) desc, REC" passes, while "ORDER BY REC,
    // 1" falls back to REC because a column has to start with a letter or underscore. Only the
    // form is checked, not whether the column exists.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*ORDER\\s+BY\\s+((UPPER\\(\\s*[A-Z_][A-Z0-9_]*\\s*\\)|[A-Z_][A-Z0-9_]*)(\\s+(ASC|DESC))?)"
        "(\\s*,\\s*(UPPER\\(\\s*[A-Z_][A-Z0-9_]*\\s*\\)|[A-Z_][A-Z0-9_]*)(\\s+(ASC|DESC))?)*\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // Blank text gives no ORDER BY at all, unlike refused text, which orders by REC.
    if (AOrderText.trimmed().isEmpty())
        return QString();
    if (re.match(AOrderText).hasMatch())
        return AOrderText.trimmed();
    return QStringLiteral("ORDER BY REC");
}

// Only case is ignored: a path with a trailing delimiter differs from the same path without one.
bool samePath(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Fills the lists in one read transaction with up to two entry queries, named rows and then free
// rows, followed by the branch query. The branches come last because they are attached to entries
// already read.
void TDataSentakuListCtl::Execute(int AKyoyuNozoku, TVqSortField ASortField, TVqSortType ASortType,
                                  const QString &AOrderText)
{
    // Cleared before the mode test, so a call in shared-list mode leaves empty lists instead of
    // the previous result.
    Clear();
    if (FDataListMode == vqdlKyoyuList)
        return;
    if (FAppType == vqatCS || FAppType == vqatSBC)
        AKyoyuNozoku = 0;

    // Both entry queries use these conditions. They start with AND because they follow a WHERE
    // that already tests the group, and they must stand before the ORDER BY.
    QStringList conditions;
    if (AKyoyuNozoku == 1)
        conditions << QStringLiteral("AND (KYOYULOCK<>1)");
    if (FSelectNendo > 0)
        conditions << QStringLiteral("AND (NENDO=:NENDO)");
    if (!FSelectShogo.isEmpty())
        conditions << QStringLiteral("AND (SHOUGOU=:SHOUGOU)");
    if (FDataPlaceRec > 0)
        conditions << QStringLiteral("AND (DATAPLACEREC=:DATAPLACEREC)");

    const QString gated = readGatedColumns(FDB_V1101_CloudShare, FDB_V1200_ReadOnly);
    const SortOrders orders = sortOrders(ASortField);
    const bool desc = ASortType == vqstDesc;
    QString namedOrder;
    if (ASortField == vqsfCustom)
        namedOrder = safeOrderText(AOrderText);
    else
        namedOrder = QString::fromLatin1(desc ? orders.namedDesc : orders.namedAsc);

    // Which parameters exist depends on the conditions above, so each optional one is looked up
    // before it is set. It runs again after the second setSql, since that statement needs its own
    // values.
    auto bindConditions = [this](fb::Query &q) {
        bindGroup(q);
        if (q.hasParam(QStringLiteral("NENDO")))
            q.paramByName(QStringLiteral("NENDO")).setInt(FSelectNendo);
        if (q.hasParam(QStringLiteral("SHOUGOU")))
            q.paramByName(QStringLiteral("SHOUGOU")).setString(FSelectShogo);
        if (q.hasParam(QStringLiteral("DATAPLACEREC")))
            q.paramByName(QStringLiteral("DATAPLACEREC")).setInt(FDataPlaceRec);
    };
    // Appends without clearing, which is what puts the free rows behind the named ones when both
    // queries run.
    auto readEntries = [&](fb::Query &q) {
        for (q.open(); !q.eof(); q.next()) {
            TDataSentakuRec entry;
            readRow(q, entry.Data, true);
            // When the local path is the data path itself, there is no separate working copy, so
            // the entry is treated as local. Only the row in memory changes.
            if (samePath(entry.Data.LocalPath, entry.Data.DataPath))
                entry.Data.NetDrive = 0;
            FItemList.append(entry);
        }
        q.close();
    };

    ReadTransaction tx(FDM.IBTransactionDEF);
    try {
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        const bool readNamed = FSelectType != vqstNonData;
        // With vqstAll, sorting by name runs both queries, but sorting by REC or a custom order
        // runs only the first, which then takes free rows in among the named ones. vqstNonData
        // runs only this second query, vqstData only the first.
        const bool readFree = FSelectType != vqstData && (isColumnSort(ASortField) || FSelectType == vqstNonData);
        if (readNamed) {
            QStringList sql{MainColumns1, VersionColumns + gated, QStringLiteral("FROM ") + FDataListTableNM,
                            QStringLiteral("WHERE (GROUPID=:GROUPID)")};
            // When the free query also runs, this keeps free rows out of the first one, so they
            // are not listed twice.
            if (FSelectType != vqstAll || isColumnSort(ASortField))
                sql << QStringLiteral("AND (ENTTEXT<>'')");
            sql << conditions;
            if (!namedOrder.isEmpty())
                sql << namedOrder;
            q.setSql(sql.join(QLatin1Char('\n')));
            bindConditions(q);
            readEntries(q);
        }
        if (readFree) {
            // Free rows follow the named ones; a free-only list sorted by REC
            // or the caller's order keeps that order.
            QString freeOrder;
            if (isColumnSort(ASortField))
                freeOrder = QString::fromLatin1(desc ? orders.freeDesc : orders.freeAsc);
            else
                freeOrder = namedOrder;
            QStringList sql{FreeColumns1, VersionColumns + gated, QStringLiteral("FROM ") + FDataListTableNM,
                            QStringLiteral("WHERE (GROUPID=:GROUPID) AND (ENTTEXT='')")};
            sql << conditions;
            if (!freeOrder.isEmpty())
                sql << freeOrder;
            q.setSql(sql.join(QLatin1Char('\n')));
            bindConditions(q);
            readEntries(q);
        }
        FItemCount = int(FItemList.size());

        // Branch rows carry no data-place or other filter.
        q.setSql(QStringList{ChildColumns1, VersionColumns + gated, QStringLiteral("FROM CHILD_DATALIST"),
                             QStringLiteral("WHERE (GROUPID=:GROUPID)"), QStringLiteral("ORDER BY REC,PASNAME")}
                     .join(QLatin1Char('\n')));
        bindGroup(q);
        for (q.open(); !q.eof(); q.next()) {
            TDataListRec child;
            readRow(q, child, true);
            if (samePath(child.LocalPath, child.DataPath))
                child.NetDrive = 0;
            FItemChildList.append(child);
            // The branch goes into the flat list and to its entry, so NetDrive is settled before
            // either. A branch whose entry was filtered out still stays in the flat list.
            attachChild(FItemList, child);
        }
        q.close();
        FItemChildCount = int(FItemChildList.size());
        tx.finish();
    } catch (const std::exception &e) {
        // Entries read before the failure stay in the lists. The counts are set again to match
        // them, because the normal assignments may not have been reached.
        tx.rollback();
        FItemCount = int(FItemList.size());
        FItemChildCount = int(FItemChildList.size());
        ReportError(e, QStringLiteral("TDataSentakuListCtl.Execute"), MsgGetList);
    }
}

// GassanDataKbn on entry chooses the table. A read by path first lets GetLocalPathToData replace a
// working-copy path with the shared path the row is stored under. When no row matches, the fields
// stay as they were at that point.
void TDataSentakuListCtl::GetDataListRecord(TVqReadKey AReadKey, TDataListRec &AData, bool AErrorTrap)
{
    if (FDataListMode == vqdlKyoyuList)
        return;
    QString requested;
    if (AReadKey == vqrkPath) {
        // Copied because the resolution may overwrite DataPath, while the loop below still needs
        // the path the caller asked for.
        requested = AData.DataPath;
        // False means a blank path or a database error. The caller then gets a cleared row with an
        // empty path, and no row is read.
        if (!GetLocalPathToData(requested, AData)) {
            InitDataListRecord(AData, QString());
            return;
        }
    }
    const QString gated = readGatedColumns(FDB_V1101_CloudShare, FDB_V1200_ReadOnly);
    ReadTransaction tx(FDM.IBTransactionDEF);
    try {
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        QStringList sql;
        // Fixed before reading because readRow fills the same record. A branch shares its REC with
        // the merged data set, so reading it by number needs ROWNO as well.
        const bool branch = AData.GassanDataKbn == GassanBranch;
        if (AData.GassanDataKbn == GassanNormal || IsGassanParent(AData.GassanDataKbn)) {
            sql << SingleColumns1 << VersionColumns + gated << QStringLiteral("FROM ") + FDataListTableNM;
            if (AReadKey == vqrkRec)
                sql << QStringLiteral("WHERE (REC=:REC) AND (GROUPID=:GROUPID)");
            else
                sql << QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)");
            if (FDataPlaceRec > 0)
                sql << QStringLiteral("AND (DATAPLACEREC=:DATAPLACEREC)");
        } else if (branch) {
            sql << ChildColumns1 << VersionColumns + gated << QStringLiteral("FROM CHILD_DATALIST");
            if (AReadKey == vqrkRec)
                sql << QStringLiteral("WHERE (REC=:REC) AND (ROWNO=:ROWNO) AND (GROUPID=:GROUPID)");
            else
                sql << QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)");
        } else {
            // Thrown inside the try, so AErrorTrap decides whether the caller sees the exception
            // or it is reported like a database error.
            throw fb::Error::usage(QStringLiteral("merge kind %1 has no data list").arg(AData.GassanDataKbn));
        }
        q.setSql(sql.join(QLatin1Char('\n')));
        bindGroup(q);
        if (AReadKey == vqrkRec) {
            q.paramByName(QStringLiteral("REC")).setInt(AData.Rec);
            if (branch)
                q.paramByName(QStringLiteral("ROWNO")).setInt(AData.RowNo);
        } else {
            // The statement compares UPPER(PASNAME), so the value must be in upper case too or no
            // path with small letters would match.
            q.paramByName(QStringLiteral("PASNAME")).setString(AData.DataPath.toUpper());
        }
        if (q.hasParam(QStringLiteral("DATAPLACEREC")))
            q.paramByName(QStringLiteral("DATAPLACEREC")).setInt(FDataPlaceRec);
        // One path can match several rows. Reading stops at the row whose local path is the
        // requested one; without such a row, the last one read stays in AData.
        for (q.open(); !q.eof(); q.next()) {
            readRow(q, AData, false);
            if (AReadKey == vqrkPath && samePath(AData.LocalPath, requested))
                break;
        }
        q.close();
        tx.finish();
    } catch (const std::exception &e) {
        tx.finish();
        if (!AErrorTrap)
            throw;
        ReportError(e, QStringLiteral("TDataSentakuListCtl.GetDataListRecord"), MsgGetList);
    }
}

// True means that AData.DataPath can be used for the read, not that a row was found. A path that
// leads to no row is left as it came and still gives true.
bool TDataSentakuListCtl::GetLocalPathToData(const QString &ALocalPath, TDataListRec &AData)
{
    if (FDataListMode == vqdlKyoyuList)
        return true;
    const QString localPath = ALocalPath; // AData.DataPath may be the argument
    AData.DataPath = localPath;
    if (TrimZenHan(localPath).isEmpty())
        return false;
    // Only stand-alone installations resolve working copies here; the other types look up the path
    // exactly as given.
    if (FAppType != vqatSA)
        return true;

    const bool branch = AData.GassanDataKbn == GassanBranch;
    ReadTransaction tx(FDM.IBTransactionDEF);
    try {
        const QString unc = GetUNCPath(localPath);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        q.setSql(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM %1\nWHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)")
                     .arg(branch ? QStringLiteral("CHILD_DATALIST") : QStringLiteral("DATALIST")));
        bindGroup(q);
        q.paramByName(QStringLiteral("PASNAME")).setString(localPath.toUpper());
        // A path that is registered itself is taken as it stands. Its folder number is tried only
        // when this count is 0, so a real row is not mistaken for another row's working copy.
        q.open();
        const int count = q.eof() ? 0 : q.fieldByName(QStringLiteral("RECCNT")).asInt();
        q.close();

        // A local folder (not on a mapped drive) that is no row's own path is
        // the working copy of the row whose folder number it carries.
        if (count == 0 && localPath == unc) {
            const QString lastName = winpath::ExtractFileName(ExcludePathDelimiter(localPath));
            int rec = 0;
            if (!branch) {
                rec = folderNumber(lastName);
            } else {
                // A branch folder lies below the folder of its merged data set. For
                // "C:\DATA\0005\K1" the number comes from "0005", the last part but one, and "K1"
                // is kept to pick the branch. With fewer than two parts the number is 0.
                const QStringList parts = ExcludePathDelimiter(localPath).split(QLatin1Char('\\'));
                rec = parts.size() >= 2 ? folderNumber(parts.at(parts.size() - 2)) : 0;
            }
            q.setSql(QStringLiteral("SELECT PASNAME FROM %1\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)")
                         .arg(branch ? QStringLiteral("CHILD_DATALIST") : QStringLiteral("DATALIST")));
            bindGroup(q);
            q.paramByName(QStringLiteral("REC")).setInt(rec);
            for (q.open(); !q.eof(); q.next()) {
                const QString pasname = q.fieldByName(QStringLiteral("PASNAME")).asString();
                if (pasname.isEmpty())
                    continue; // a free row names no data set
                // All branches of a merged data set share the REC, so the folder name has to tell
                // them apart. A main row needs no such test.
                if (branch
                    && winpath::ExtractFileName(ExcludePathDelimiter(pasname)).compare(lastName, Qt::CaseInsensitive)
                           != 0)
                    continue;
                // LocalPath is worked out again from the new DataPath. GetDataListRecord later
                // compares the row's local path with the requested one.
                AData.DataPath = pasname;
                AData.LocalPath = DataListRecToLocalPath(AData);
            }
            q.close();
        }
        tx.finish();
        return true;
    } catch (const fb::Error &e) {
        // The caller treats this false like a blank path and clears the row.
        tx.rollback();
        IBErrorProc(e, QStringLiteral("TDataSentakuListCtl.GetLocalPathToData"), QString());
        return false;
    }
}

// Server types and shared-list mode leave the entry untouched. An entry that is no merged data set
// loses its branches, so nothing stale remains after its kind has changed.
void TDataSentakuListCtl::GetDataListChildRecord(TDataSentakuRec &ASelData, bool AErrorTrap)
{
    if (FAppType == vqatCS || FAppType == vqatSBC || FDataListMode == vqdlKyoyuList)
        return;
    if (!IsGassanParent(ASelData.Data.GassanDataKbn)) {
        ASelData.ChildDataCnt = 0;
        ASelData.ChildData.clear();
        return;
    }
    ReadTransaction tx(FDM.IBTransactionDEF);
    try {
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        // Sorted by PASNAME as in Execute, so the branches come back in the same sequence. Their
        // displayed numbers depend on it, because they are positions in the array.
        q.setSql(QStringList{ChildColumns1,
                             VersionColumns + readGatedColumns(FDB_V1101_CloudShare, FDB_V1200_ReadOnly),
                             QStringLiteral("FROM CHILD_DATALIST"), QStringLiteral("WHERE (REC=:REC) AND (GROUPID=:GROUPID)"),
                             QStringLiteral("ORDER BY PASNAME")}
                     .join(QLatin1Char('\n')));
        bindGroup(q);
        q.paramByName(QStringLiteral("REC")).setInt(ASelData.Data.Rec);
        // Collected apart and assigned only after the last row, so a failure halfway leaves the
        // entry's earlier branches and count as they were.
        TDataListArray children;
        for (q.open(); !q.eof(); q.next()) {
            TDataListRec child;
            readRow(q, child, true);
            children.append(child);
        }
        q.close();
        ASelData.ChildData = children;
        ASelData.ChildDataCnt = int(children.size());
        tx.finish();
    } catch (const std::exception &e) {
        tx.finish();
        if (!AErrorTrap)
            throw;
        ReportError(e, QStringLiteral("TDataSentakuListCtl.GetDataListChildRecord"), MsgGetChildList);
    }
}

// Ignores case and looks only in the current list table, within the chosen data place if there is
// one. Shared-list mode answers true without a query.
bool TDataSentakuListCtl::IsExistDataPath(const QString &APath)
{
    if (FDataListMode == vqdlKyoyuList)
        return true;
    ReadTransaction tx(FDM.IBTransactionDEF);
    try {
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        QString sql = QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM %1\nWHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)")
                          .arg(FDataListTableNM);
        if (FDataPlaceRec > 0)
            sql += QStringLiteral("\nAND (DATAPLACEREC=:DATAPLACEREC)");
        q.setSql(sql);
        bindGroup(q);
        q.paramByName(QStringLiteral("PASNAME")).setString(APath.toUpper());
        if (FDataPlaceRec > 0)
            q.paramByName(QStringLiteral("DATAPLACEREC")).setInt(FDataPlaceRec);
        q.open();
        const bool found = !q.eof() && q.fieldByName(QStringLiteral("RECCNT")).asInt() > 0;
        q.close();
        tx.finish();
        return found;
    } catch (const std::exception &e) {
        tx.finish();
        ReportError(e, QStringLiteral("TDataSentakuListCtl.IsDataPathToroku"), MsgExistCheck);
    }
    // A failed check is reported and then answers false, which the caller cannot tell from a path
    // that is not registered.
    return false;
}

// If several rows carry the path, the lowest REC is returned. An error also gives 0 and is not
// reported, so 0 means "no number known" and not certainly "no row".
int TDataSentakuListCtl::GetRecNo(const QString &ADataPath)
{
    try {
        ReadTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        // The path is exact; the row must be the own group's (other groups
        // may list the same folder under another number).
        QString sql = QStringLiteral("SELECT REC FROM %1\nWHERE (PASNAME=:PASNAME) AND (GROUPID=:GROUPID)")
                          .arg(FDataListTableNM);
        if (FDataPlaceRec > 0)
            sql += QStringLiteral("\nAND (DATAPLACEREC=:DATAPLACEREC)");
        q.setSql(sql + QStringLiteral("\nORDER BY REC"));
        bindGroup(q);
        q.paramByName(QStringLiteral("PASNAME")).setString(ADataPath);
        if (FDataPlaceRec > 0)
            q.paramByName(QStringLiteral("DATAPLACEREC")).setInt(FDataPlaceRec);
        q.open();
        const int rec = q.eof() ? 0 : q.fieldByName(QStringLiteral("REC")).asInt();
        q.close();
        tx.finish();
        return rec;
    } catch (const std::exception &) {
        return 0;
    }
}

// The statement has no group condition, so bindGroup is not called. A row counts as registered
// only when both ENTTEXT and SHOUGOU are filled.
bool TDataSentakuListCtl::IsDataListNameMitouroku()
{
    try {
        ReadTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        q.setSql(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM %1\nWHERE (ENTTEXT<>'') AND (SHOUGOU<>'')")
                     .arg(FDataListTableNM));
        q.open();
        const bool none = !q.eof() && q.fieldByName(QStringLiteral("RECCNT")).asInt() == 0;
        q.close();
        tx.finish();
        return none;
    } catch (const std::exception &) {
        // A failed read answers as if something were registered, so an error is not taken for an
        // empty list.
        return false;
    }
}

// A stand-alone installation takes the number from the folder name alone, without asking the
// database, so the result does not prove that such a row exists. The other types read the row by
// its path.
void TDataSentakuListCtl::LocalPathToDataListRecNo(const QString &ALocalPath, int &ARec)
{
    ARec = 0;
    if (TrimZenHan(ALocalPath).isEmpty())
        return;
    if (FAppType == vqatSA) {
        QString dirName;
        QString childDirName;
        LocalPathToDataDirName(ALocalPath, dirName, childDirName);
        ARec = folderNumber(dirName);
        return;
    }
    TDataListRec row;
    // Sets the path to look for and gives the row a known start: if no row matches, Rec keeps the
    // value set here.
    InitDataListRecord(row, ALocalPath);
    GetDataListRecord(vqrkPath, row, true);
    ARec = row.Rec;
}

// Hands over to the free function of the same name. The leading :: is needed, because without it
// the member would call itself without end.
void TDataSentakuListCtl::LocalPathToDataDirName(const QString &ALocalPath, QString &ADirName,
                                                 QString &AChildDirName)
{
    ::LocalPathToDataDirName(ALocalPath, ADirName, AChildDirName);
}

// A null entry gives an empty list. FDirList is shared with DirChildDataList_Local, so DirList()
// holds the result of whichever look-up ran last.
void TDataSentakuListCtl::DirChildDataList(PDataSentakuRec AData, QStringList &ADirList)
{
    ADirList = AData ? GetSubFolderList(AData->Data.DataPath, 0) : QStringList();
    FDirList = ADirList;
}

// The same look-up on the local working folder instead of the registered one; the two differ for a
// shared data set with a local copy.
void TDataSentakuListCtl::DirChildDataList_Local(PDataSentakuRec AData, QStringList &ADirList)
{
    ADirList = AData ? GetSubFolderList(AData->Data.LocalPath, 0) : QStringList();
    FDirList = ADirList;
}
