// The data-set list control: the shared-server lists (the mirror of a drive's
// data areas in SERVERDATALIST and CHILD_SERVERDATALIST).
#include "datasets/DataListSql.h"
#include "datasets/DataSentakuListCtl.h"

#include "database/DataModule.h"
#include "database/SqlLike.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>

using namespace datalistsql;

namespace {

const QString MsgServerExecute = QStringLiteral("共有データリストの取得に失敗しました。");
const QString MsgServerUpdate = QStringLiteral("共有データリストの更新に失敗しました。");
const QString MsgServerChildUpdate = QStringLiteral("共有(子)データリストの更新に失敗しました。");
const QString MsgServerChildDelete = QStringLiteral("共有(子)データリストの削除に失敗しました。");

// The column order matters to nobody but the readers of readRow, which find fields by name. The
// child read puts ROWNO in front of this list, and both reads append the gated columns directly
// behind it, so that text has to bring its own leading comma or be empty.
const QString AreaColumns = QStringLiteral(
    "REC,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,TANTOU,"
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3");
// ENTTEXT and SHOUGOU are left out on purpose. The two UPDATE statements append them just when the
// caller passes 1 for the name update, so a plain refresh of dates, version or lock leaves the
// name on the mirror as it is.
const QString AreaSetLines = QStringLiteral(
    "SET PASNAME=:PASNAME,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,\n"
    "NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,DATALOCK=:DATALOCK,TANTOU=:TANTOU,\n"
    "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,\n"
    "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3");
// Second half of the column list for both INSERT statements. It has to stay in step, entry by
// entry, with AreaInsertVals2 below. The first half is written out in each statement because the
// child table has ROWNO between REC and ENTTEXT.
const QString AreaInsertCols2 = QStringLiteral(
    "NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3");
const QString AreaInsertVals2 = QStringLiteral(
    ":NENDO,:KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:UPDATE_LOCK,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3");

// Backup folders of the accounting products on a share are no data areas.
bool isBackupFolder(const QString &AName)
{
    // The comparison ignores case, as Windows does with folder names, but takes the whole name: a
    // folder that merely begins with one of these texts still counts as an area.
    return AName.compare(QLatin1String("TAVRELZAIMU_BACKUP"), Qt::CaseInsensitive) == 0
           || AName.compare(QLatin1String("BREVIONZAIMU_BACKUP"), Qt::CaseInsensitive) == 0;
}

// ServerExecute uses this at both levels, for the areas below the chosen path and for the branches
// below each area, so a backup folder is left out at either depth. The result holds bare folder
// names, to which the caller adds the parent path.
QStringList areaFolderScan(const QString &APath)
{
    QStringList names;
    for (const QString &name : GetSubFolderList(APath, 1)) {
        if (!isBackupFolder(name))
            names << name;
    }
    return names;
}

// Takes a Windows path and tests it where PathMap places it on this machine. A blank path answers
// false before it is mapped, and a plain file of that name answers false too.
bool folderExists(const QString &APath)
{
    return !APath.trimmed().isEmpty() && QFileInfo(PathMap::toLocal(APath)).isDir();
}

// Finds a row by its path instead of its number. It fits SERVERDATALIST and CHILD_SERVERDATALIST
// alike, and the child writer also uses it to find the area above a branch.
const QString MirrorByPath =
    QStringLiteral("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME=:PASNAME)");

// A mirror row is keyed by its drive letter (the first letter of its path)
// besides the list row's own values.
void bindMirrorKey(fb::Query &AQuery, const TDataListRec &AData)
{
    // The test for the parameter lets one helper serve all statements of a writer: those on the
    // mirror tables name DRIVELETTER, those on DATALIST and CHILD_DATALIST do not. A path
    // S:\DATA\sv0001 binds "S".
    bindRow(AQuery, AData);
    if (AQuery.hasParam(QStringLiteral("DRIVELETTER")))
        AQuery.paramByName(QStringLiteral("DRIVELETTER")).setString(AData.DataPath.left(1));
}

// The number of the row of ATable that mirrors the row's path; 0 without one.
int mirrorRec(fb::Query &AQuery, const QString &ATable, const TDataListRec &AData)
{
    // If several rows carried the same path, the last one read would win. The callers treat 0 as
    // "not mirrored yet" and go on to insert, which works because new area numbers are a maximum
    // plus one.
    AQuery.setSql(QStringLiteral("SELECT REC FROM ") + ATable + QLatin1Char('\n') + MirrorByPath);
    bindMirrorKey(AQuery, AData);
    int rec = 0;
    for (AQuery.open(); !AQuery.eof(); AQuery.next())
        rec = AQuery.fieldByName(QStringLiteral("REC")).asInt();
    AQuery.close();
    return rec;
}

// A cleared row of a scanned folder.
TDataListRec scannedRow(const QString &APath)
{
    // LocalPath is worked out last, from a row that already has its NetDrive and DataPath. The
    // name is that of a free area, because the scan looks at folder names and does not open what
    // is inside them.
    TDataListRec row;
    row.Group = SystemDef.GROUPID;
    row.DataListName = FreeAreaName;
    row.Display_DataListName = FreeAreaName;
    row.Kikan = QStringLiteral("～");
    row.NetDrive = 1;
    row.DataPath = APath;
    row.LocalPath = DataListRecToLocalPath(row);
    return row;
}

} // namespace

// Fills the item and child lists in one of two ways. vqrmDataBase reads the mirror rows of the
// group and drive, areas first and then branches. Any other mode deletes those mirror rows and
// builds the lists from the folders found on the drive; the rows built that way exist in memory
// and are not inserted here. The lists are cleared before the mode test, so a control in another
// list mode ends up empty.
void TDataSentakuListCtl::ServerExecute(TVqKyoyuReadMode AReadMode, const QString &AKyoyuPath,
                                        TVqSortField ASortField, TVqSortType ASortType, const QString &AOrderText)
{
    Q_UNUSED(AOrderText);
    Clear();
    if (FDataListMode != vqdlKyoyuList)
        return;
    // The mirror is keyed by the letter alone, so S:\DATA and S:\OTHER share the same set of rows.
    const QString drive = AKyoyuPath.left(1);
    // Both modes run in a write transaction because the folder scan deletes the old mirror rows.
    WriteTransaction tx(FDM.IBTransactionDEF);
    try {
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        // Called after each setSql, since every statement here filters by group and drive and
        // needs both values bound again.
        auto bindDrive = [&] {
            bindGroup(q);
            q.paramByName(QStringLiteral("DRIVELETTER")).setString(drive);
        };
        if (AReadMode == vqrmDataBase) {
            const QString gated = readGatedColumns(FDB_V1101_CloudShare, FDB_V1200_ReadOnly);
            const QString where = QStringLiteral("WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID)");
            const bool desc = ASortType == vqstDesc;
            QString extra;
            QString order;
            // True for the sorts by a property of the data set. Free areas have no useful value
            // there and would land in the middle of the list, so they are kept out of the first
            // read and fetched by a second one. A sort by path leaves them in place among the
            // others.
            bool named = true;
            switch (ASortField) {
            case vqsfName:
                order = desc ? QStringLiteral("ORDER BY ENTTEXT DESC,PASNAME DESC") : QStringLiteral("ORDER BY ENTTEXT,PASNAME");
                break;
            case vqsfNendo:
                order = desc ? QStringLiteral("ORDER BY NENDO DESC,PASNAME DESC") : QStringLiteral("ORDER BY NENDO,PASNAME");
                break;
            case vqsfKikan:
                order = desc ? QStringLiteral("ORDER BY KISHU DESC,PASNAME DESC") : QStringLiteral("ORDER BY KISHU,PASNAME");
                break;
            case vqsfDataVer:
                order = desc ? QStringLiteral("ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC")
                             : QStringLiteral("ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC");
                break;
            case vqsfDataCode:
                order = desc ? QStringLiteral("ORDER BY DATACODE DESC,REC DESC") : QStringLiteral("ORDER BY DATACODE,REC");
                break;
            case vqsfPath:
                named = false;
                order = desc ? QStringLiteral("ORDER BY PASNAME DESC") : QStringLiteral("ORDER BY PASNAME");
                break;
            // These two sorts have no order of their own in the shared list. They fall back to
            // ascending path order, whatever ASortType says.
            case vqsfCustom:
            case vqsfRec:
                named = false;
                order = QStringLiteral("ORDER BY PASNAME");
                break;
            }
            if (named)
                extra = QStringLiteral("AND (ENTTEXT<>'' AND ENTTEXT<>:FREENAME AND ENTTEXT<>:NEWNAME)");
            // Appends to FItemList instead of replacing it, so two calls in a row give one list
            // made of two sorted parts. An empty AExtra leaves a blank line in the SQL, which does
            // no harm.
            auto readAreas = [&](const QString &AWhere, const QString &AExtra, const QString &AOrder) {
                q.setSql(QStringList{QStringLiteral("SELECT ") + AreaColumns + gated, QStringLiteral("FROM SERVERDATALIST"),
                                     AWhere, AExtra, AOrder}
                             .join(QLatin1Char('\n')));
                bindDrive();
                // The two names are bound just for the statements that split off the free areas;
                // the sorts by path, custom order and number have no such parameters.
                if (q.hasParam(QStringLiteral("FREENAME"))) {
                    q.paramByName(QStringLiteral("FREENAME")).setString(FreeAreaName);
                    q.paramByName(QStringLiteral("NEWNAME")).setString(NewAreaName);
                }
                for (q.open(); !q.eof(); q.next()) {
                    TDataSentakuRec entry;
                    readRow(q, entry.Data, true);
                    // NetDrive is set before LocalPath is derived from the record. RowNo 0 marks
                    // an area itself, as the branches found by the scan are numbered from 1.
                    entry.Data.NetDrive = 1;
                    entry.Data.KyoyuLock = 0;
                    entry.Data.RowNo = 0;
                    entry.Data.LocalPath = DataListRecToLocalPath(entry.Data);
                    FItemList.append(entry);
                }
                q.close();
            };
            // This read has to come first, as the order of the two calls is the order of the list:
            // with three named areas and two free ones, the free ones become entries 4 and 5.
            readAreas(where, extra, order);
            if (named) {
                // Free areas always come last, in path order.
                readAreas(where + QStringLiteral(" AND (ENTTEXT='' OR ENTTEXT=:FREENAME OR ENTTEXT=:NEWNAME)"), QString(),
                          QStringLiteral("ORDER BY PASNAME"));
            }
            FItemCount = int(FItemList.size());

            // Branches are read after the areas because attachChild looks for their parent in
            // FItemList. Sorting by REC first keeps the branches of one area together, in path
            // order.
            q.setSql(QStringList{QStringLiteral("SELECT ROWNO,") + AreaColumns + gated,
                                 QStringLiteral("FROM CHILD_SERVERDATALIST"),
                                 QStringLiteral("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"),
                                 QStringLiteral("ORDER BY REC,PASNAME")}
                         .join(QLatin1Char('\n')));
            bindDrive();
            for (q.open(); !q.eof(); q.next()) {
                TDataListRec child;
                readRow(q, child, true);
                child.NetDrive = 1;
                child.KyoyuLock = 0;
                child.LocalPath = DataListRecToLocalPath(child);
                // Each branch is kept twice, in the flat child list and below its area. The flat
                // list keeps it even if attachChild were to find no parent for it.
                FItemChildList.append(child);
                attachChild(FItemList, child);
            }
            q.close();
            FItemChildCount = int(FItemChildList.size());
        } else {
            // The old mirror of the drive goes before the folders are looked at. A table name
            // cannot be a bound parameter, so it is put into the text from this fixed pair, while
            // group and drive are bound as usual.
            for (const char *table : {"SERVERDATALIST", "CHILD_SERVERDATALIST"}) {
                q.setSql(QStringLiteral("DELETE FROM %1\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)")
                             .arg(QLatin1String(table)));
                bindDrive();
                q.execute();
            }
            // Drops a trailing backslash so that joining gives S:\DATA\sv0001 whether the caller
            // passed S:\DATA or S:\DATA\.
            const QString base = ExcludePathDelimiter(AKyoyuPath);
            for (const QString &name : areaFolderScan(base)) {
                TDataSentakuRec entry;
                entry.Data = scannedRow(base + QLatin1Char('\\') + name);
                // Branch numbers start again in each area: folders 01 and 02 below sv0001 get 1
                // and 2, and the first folder below sv0002 gets 1 again.
                int rowNo = 0;
                for (const QString &sub : areaFolderScan(entry.Data.DataPath)) {
                    TDataListRec child = scannedRow(entry.Data.DataPath + QLatin1Char('\\') + sub);
                    child.RowNo = ++rowNo;
                    child.GassanDataKbn = GassanBranch;
                    // Derived once more because the record has changed since scannedRow filled it
                    // in: it is a branch now.
                    child.LocalPath = DataListRecToLocalPath(child);
                    FItemChildList.append(child);
                    entry.ChildData.append(child);
                }
                entry.ChildDataCnt = int(entry.ChildData.size());
                FItemList.append(entry);
            }
            FItemCount = int(FItemList.size());
            FItemChildCount = int(FItemChildList.size());
        }
        tx.finish(false);
    } catch (const std::exception &e) {
        // The rollback brings back mirror rows deleted by a scan that failed halfway. The lists
        // keep what had been collected until then, so the counts are set again to match them. The
        // error is reported here and does not reach the caller.
        tx.rollback();
        FItemCount = int(FItemList.size());
        FItemChildCount = int(FItemChildList.size());
        ReportError(e, QStringLiteral("TDataSentakuListCtl.ServerExecute"), MsgServerExecute);
    }
}

// Writes one area to the mirror and passes its data lock on to the ordinary list. A row that is
// not on a shared drive has nothing to mirror and counts as done; a branch goes to the child
// writer. AData.Rec is overwritten with the mirror's own number, so a caller that still needs the
// list number has to pass a copy.
bool TDataSentakuListCtl::UpdateServerDataListRecord(TDataListRec &AData, int AKyoyuDataNameUpdate, bool AErrorTrap)
{
    if (AData.NetDrive == 0)
        return true;
    if (AData.GassanDataKbn == GassanBranch)
        return UpdateServerDataListChildRecord(AData, AKyoyuDataNameUpdate, AErrorTrap);
    return runWriter(AErrorTrap, QStringLiteral("TDataSentakuListCtl.UpdateServerDataListRecord"), MsgServerUpdate, [&] {
        WriteTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        const QString drive = AData.DataPath.left(1);
        auto bindKey = [&] { bindMirrorKey(q, AData); };
        // Cleared first so that a lookup that throws leaves 0 behind and not the number of another
        // table.
        AData.Rec = 0;
        AData.Rec = mirrorRec(q, QStringLiteral("SERVERDATALIST"), AData);

        // A folder that cannot be found leaves its mirror row untouched, neither updated nor
        // removed. The data lock further down is written all the same.
        if (folderExists(AData.DataPath)) {
            int nameUpdate = AKyoyuDataNameUpdate;
            if (AData.Rec != 0) {
                q.setSql(QStringLiteral("UPDATE SERVERDATALIST\n") + AreaSetLines
                         + (nameUpdate == 1 ? QStringLiteral(",ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU") : QString())
                         + setGatedLines(FDB_V1101_CloudShare, FDB_V1200_ReadOnly)
                         + QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
                bindKey();
                q.execute();
            } else {
                nameUpdate = 1;
                // A query of its own, so that the INSERT held in q stays ready while the next
                // number is looked up between two attempts.
                fb::Query maxQ(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
                maxQ.setSql(QStringLiteral("SELECT MAX(REC) AS RECMAX FROM SERVERDATALIST\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"));
                // Numbers run per group and drive: with 7 as the highest REC on S, the next area
                // there gets 8, whatever other drives hold.
                auto nextRec = [&] {
                    bindGroup(maxQ);
                    maxQ.paramByName(QStringLiteral("DRIVELETTER")).setString(drive);
                    maxQ.open();
                    const int max = maxQ.eof() ? 0 : maxQ.fieldByName(QStringLiteral("RECMAX")).asInt();
                    maxQ.close();
                    return max + 1;
                };
                AData.Rec = nextRec();
                q.setSql(QStringList{
                    QStringLiteral("INSERT INTO SERVERDATALIST(GROUPID,DRIVELETTER,REC,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,"),
                    AreaInsertCols2 + writeGatedColumns(FDB_V1101_CloudShare, FDB_V1200_ReadOnly) + QStringLiteral(")"),
                    QStringLiteral("VALUES(:GROUPID,:DRIVELETTER,:REC,:ENTTEXT,:SHOUGOU,:PASNAME,:DATATYPE,:CODETYPE,"),
                    AreaInsertVals2 + writeGatedParams(FDB_V1101_CloudShare, FDB_V1200_ReadOnly) + QStringLiteral(")")}
                             .join(QLatin1Char('\n')));
                // Another client may add an area of the same drive at the same
                // moment: take the next number and try again.
                for (int attempt = 0;; ++attempt) {
                    // Bound inside the loop because each retry carries a new AData.Rec.
                    bindKey();
                    try {
                        q.execute();
                        break;
                    } catch (const fb::Error &e) {
                        // Just a key collision is worth another try. Any other error, or a
                        // collision after KeyCollisionRetries retries, goes out to runWriter, and
                        // nothing of this call is finished.
                        if (!isKeyCollision(e) || attempt >= KeyCollisionRetries)
                            throw;
                        // The new maximum may not show the other client's row yet and give the
                        // same number again. Taking at least the old number plus one makes each
                        // attempt move on: after a collision on 8, a maximum of 7 still leads to
                        // 9.
                        AData.Rec = qMax(nextRec(), AData.Rec + 1);
                    }
                }
            }
            // An area whose data set was emptied leaves the mirror.
            if (!IsFreeAreaName(AData.DataListName) && AData.Kishu.isZero() && AData.Kimatu.isZero()) {
                // A free area keeps its row although it has no dates, and so does a data set with
                // one of the two dates filled. The row was written just above, but both steps
                // belong to one transaction.
                q.setSql(QStringLiteral("DELETE FROM SERVERDATALIST\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
                bindKey();
                q.execute();
            }
        }
        // The data lock reaches every list row that names this shared path.
        q.setSql(QStringLiteral("UPDATE DATALIST\nSET DATALOCK=:DATALOCK\nWHERE PASNAME=:PASNAME"));
        // The condition above names no group, so lists of other groups that hold this path take
        // the lock too.
        bindKey();
        q.execute();
        tx.finish(false);
        return true;
    });
}

// Writes one branch to the child mirror. Its REC is that of the area it belongs to, and ROWNO
// tells the branches of that area apart, so AData has to arrive with its RowNo set. As in the area
// writer, AData.Rec is replaced on the way.
bool TDataSentakuListCtl::UpdateServerDataListChildRecord(TDataListRec &AData, int AKyoyuDataNameUpdate, bool AErrorTrap)
{
    if (AData.NetDrive == 0)
        return true;
    return runWriter(AErrorTrap, QStringLiteral("TDataSentakuListCtl.UpdateServerDataListChildRecord"),
                     MsgServerChildUpdate, [&] {
        WriteTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        const QString drive = AData.DataPath.left(1);
        auto bindKey = [&] { bindMirrorKey(q, AData); };
        AData.Rec = 0;
        AData.Rec = mirrorRec(q, QStringLiteral("CHILD_SERVERDATALIST"), AData);

        const QString gatedSet = setGatedLines(FDB_V1101_CloudShare, FDB_V1200_ReadOnly);
        if (AData.Rec != 0) {
            // The lookup by path gave the REC alone. ROWNO comes from the caller's record and
            // narrows the update to the one branch.
            q.setSql(QStringLiteral("UPDATE CHILD_SERVERDATALIST\n") + AreaSetLines
                     + (AKyoyuDataNameUpdate == 1 ? QStringLiteral(",ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU") : QString())
                     + gatedSet
                     + QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC) AND (ROWNO=:ROWNO)"));
        } else {
            // The area row that holds the branch gives the number.
            const QString areaPath = winpath::ExtractFileDir(ExcludePathDelimiter(AData.DataPath));
            // Bound by hand, because bindMirrorKey would put in the branch's own path. For
            // S:\DATA\sv0001\01 the row wanted is the one of S:\DATA\sv0001.
            fb::Query area(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
            area.setSql(QStringLiteral("SELECT REC FROM SERVERDATALIST\n") + MirrorByPath);
            bindGroup(area);
            area.paramByName(QStringLiteral("DRIVELETTER")).setString(drive);
            area.paramByName(QStringLiteral("PASNAME")).setString(areaPath);
            for (area.open(); !area.eof(); area.next())
                AData.Rec = area.fieldByName(QStringLiteral("REC")).asInt();
            area.close();
            // No retry for a taken number is needed as with areas: REC is borrowed from the parent
            // row and not counted up here.
            q.setSql(QStringList{
                QStringLiteral("INSERT INTO CHILD_SERVERDATALIST(GROUPID,DRIVELETTER,REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,"),
                AreaInsertCols2 + writeGatedColumns(FDB_V1101_CloudShare, FDB_V1200_ReadOnly) + QStringLiteral(")"),
                QStringLiteral("VALUES(:GROUPID,:DRIVELETTER,:REC,:ROWNO,:ENTTEXT,:SHOUGOU,:PASNAME,:DATATYPE,:CODETYPE,"),
                AreaInsertVals2 + writeGatedParams(FDB_V1101_CloudShare, FDB_V1200_ReadOnly) + QStringLiteral(")")}
                         .join(QLatin1Char('\n')));
        }
        // A branch whose area has no row is not written.
        if (AData.Rec > 0) {
            bindKey();
            q.execute();
        }
        // Runs even if the branch itself was not written, so the lock still reaches the ordinary
        // child list by path.
        q.setSql(QStringLiteral("UPDATE CHILD_DATALIST\nSET DATALOCK=:DATALOCK\nWHERE PASNAME=:PASNAME"));
        bindKey();
        q.execute();
        tx.finish(false);
        return true;
    });
}

// Removes one branch, or all branches of an area when the record is not a branch. AData.Rec is
// used as it comes and not looked up by path, so it has to be the number used in the mirror. A
// blank path has no drive letter to delete by and gives false.
bool TDataSentakuListCtl::DeleteServerDataListChildRecord(const TDataListRec &AData, bool AErrorTrap)
{
    if (AData.NetDrive == 0)
        return true;
    if (TrimZenHan(AData.DataPath).isEmpty())
        return false;
    return runWriter(AErrorTrap, QStringLiteral("TDataSentakuListCtl.DeleteServerDataListChildRecord"),
                     MsgServerChildDelete, [&] {
        WriteTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        q.setSql(AData.GassanDataKbn == GassanBranch
                     ? QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\nWHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC AND ROWNO=:ROWNO")
                     : QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\nWHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC"));
        bindRow(q, AData);
        q.paramByName(QStringLiteral("DRIVELETTER")).setString(AData.DataPath.left(1));
        q.execute();
        tx.finish(false);
        return true;
    });
}

// Proposes the name for a new area folder below APath, as a bare name without the path. The
// highest mirrored path is taken as text, which orders correctly because the numbers are padded to
// four digits. With S:\DATA\sv0012 and an AInc of 1 the answer is sv0013.
QString TDataSentakuListCtl::GetServerMaxDirName(const QString &APath, int AInc)
{
    const QString fallback = QStringLiteral("sv0001");
    try {
        ReadTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        q.setSql(QStringLiteral("SELECT MAX(PASNAME) AS MAXPATH FROM SERVERDATALIST\n"
                                "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME LIKE :PASNAME")
                 + LikeEscape + QLatin1Char(')'));
        bindGroup(q);
        q.paramByName(QStringLiteral("DRIVELETTER")).setString(APath.left(1));
        // LIKE would read an underscore or percent sign in the folder path as a wildcard, so the
        // prefix goes through LikePrefixPattern, and LikeEscape completes the condition in the
        // statement.
        q.paramByName(QStringLiteral("PASNAME")).setString(LikePrefixPattern(APath + QStringLiteral("\\sv")));
        q.open();
        const QString maxPath = q.eof() ? QString() : q.fieldByName(QStringLiteral("MAXPATH")).asString();
        q.close();
        tx.finish();
        bool ok = false;
        // No mirrored path, or one that does not end in digits, fails to convert and counts as 0,
        // so an AInc of 1 then starts at sv0001.
        int number = RightJustify(maxPath, 4).trimmed().toInt(&ok);
        if (!ok)
            number = 0;
        number += AInc;
        // A folder of that name made by another client that has not written
        // its row yet is skipped.
        auto name = [](int n) { return QStringLiteral("sv%1").arg(n, 4, 10, QLatin1Char('0')); };
        // The guard ends the search after 10000 steps, so a drive full of such folders cannot hold
        // the caller forever.
        for (int guard = 0; guard < 10000 && folderExists(APath + QLatin1Char('\\') + name(number)); ++guard)
            ++number;
        return name(number);
    } catch (const std::exception &) {
        // A database that cannot be read does not stop the caller; it gets the first name of the
        // series.
        return fallback;
    }
}
