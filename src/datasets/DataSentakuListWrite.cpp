// The data-set list control: writing list rows.
#include "datasets/DataListSql.h"
#include "datasets/DataSentakuListCtl.h"

#include "database/DataModule.h"
#include "database/SqlLike.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/ProductConstants.h"
#include "foundation/TextUtils.h"

using namespace datalistsql;

namespace {

const QString MsgInsert = QStringLiteral("データリストの追加に失敗しました。");
const QString MsgUpdate = QStringLiteral("データリストの更新に失敗しました。");
const QString MsgDelete = QStringLiteral("データリストの削除に失敗しました。");
const QString MsgCopy = QStringLiteral("データリストのコピーに失敗しました。");
const QString MsgRecMax = QStringLiteral("最大のレコー番号の取得に失敗しました。");
const QString MsgChildUpdate = QStringLiteral("(子)データリストの更新に失敗しました。");
const QString MsgChildDelete = QStringLiteral("(子)データリストの削除に失敗しました。");

// Shared by the updates of DATALIST and CHILD_DATALIST. REC, ROWNO, GROUPID and DATAPLACEREC are
// left out because they select the row in the WHERE clause. The text ends without a comma or line
// break, so the callers can append the gated lines and then their own WHERE.
const QString SetLines = QStringLiteral(
    "SET PASNAME=:PASNAME,ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU,NETDRIVE=:NETDRIVE,\n"
    "DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,\n"
    "DATALOCK=:DATALOCK,KYOYULOCK=:KYOYULOCK,TANTOU=:TANTOU,\n"
    "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,\n"
    "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3");

// The data-list count: rows numbered up to it are never deleted.
int dataListCount()
{
    // A count that is zero or negative falls back to 120, so the first row that can be deleted or
    // renumbered is then 121.
    return ProductConst.DataListCnt > 0 ? ProductConst.DataListCnt : 120;
}

bool blankPath(const TDataListRec &AData)
{
    return TrimZenHan(AData.DataPath).isEmpty();
}

} // namespace

// Gives the highest REC of the group, narrowed to the place when FDataPlaceRec is set, plus AInc.
// An error is reported here and not passed on, and the caller then gets 0, just as it does in the
// vqdlKyoyuList mode. A caller that needs a usable number must allow for that 0.
int TDataSentakuListCtl::GetRecMax(int AInc)
{
    if (FDataListMode == vqdlKyoyuList)
        return 0;
    try {
        WriteTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        QString sql = QStringLiteral("SELECT MAX(REC) AS RECMAX FROM %1\nWHERE (GROUPID=:GROUPID)").arg(FDataListTableNM);
        if (FDataPlaceRec > 0)
            sql += QStringLiteral("\nAND (DATAPLACEREC=:DATAPLACEREC)");
        q.setSql(sql);
        bindGroup(q);
        if (FDataPlaceRec > 0)
            q.paramByName(QStringLiteral("DATAPLACEREC")).setInt(FDataPlaceRec);
        q.open();
        const int max = q.eof() ? 0 : q.fieldByName(QStringLiteral("RECMAX")).asInt();
        q.close();
        tx.finish(false);
        return max + AInc;
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDataSentakuListCtl.GetDataFolderName"), MsgRecMax);
    }
    return 0;
}

// Adds a row under the next free number and leaves that number in AData.Rec for the caller. True
// does not prove that a row was written: the vqdlKyoyuList mode and vqatSA return true without
// touching the database. The blank path is tested before vqatSA, so an entry without a folder
// fails there as well.
bool TDataSentakuListCtl::InsertDataListRecord(TDataListRec &AData, bool AErrorTrap)
{
    if (FDataListMode == vqdlKyoyuList)
        return true;
    if (blankPath(AData))
        return false;
    if (FAppType == vqatSA)
        return true;
    return runWriter(AErrorTrap, QStringLiteral("TDataSentakuListCtl.InsertDataListRecord"), MsgInsert, [&] {
        // Whatever number the caller had put in Rec is replaced.
        AData.Rec = GetRecMax(1);
        WriteTransaction tx(FDM.IBTransactionDEF);
        // The column and value texts are cut at different places: KYOYULOCK and TANTOU end the
        // first column line but open vals2. The lists therefore match only once joined, and a new
        // column has to go to the same position in both.
        const QString cols2 = QStringLiteral(
            "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3,UPDATE_LOCK");
        const QString vals2 = QStringLiteral(
            ":KYOYULOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3,:UPDATE_LOCK");
        // Both helpers get the same two switches, so that the optional columns and their
        // parameters appear together or not at all.
        const QString gatedCols = writeGatedColumns(FDB_V1101_CloudShare, FDB_V1200_ReadOnly);
        const QString gatedVals = writeGatedParams(FDB_V1101_CloudShare, FDB_V1200_ReadOnly);
        QStringList sql;
        // Only this form has a DATAPLACEREC column, and it goes to the table named by
        // FDataListTableNM. Without a place the row goes to DATALIST.
        if (FDataPlaceRec > 0) {
            sql << QStringLiteral("INSERT INTO ") + FDataListTableNM
                       + QStringLiteral("(DATAPLACEREC,REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,")
                << cols2 + gatedCols + QStringLiteral(")")
                << QStringLiteral("VALUES(:DATAPLACEREC,:REC,:GROUPID,:PASNAME,:ENTTEXT,:SHOUGOU,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,:KISHU,:KIMATU,:DATALOCK,")
                << vals2 + gatedVals + QStringLiteral(")");
        } else {
            sql << QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,")
                << cols2 + gatedCols + QStringLiteral(")")
                << QStringLiteral("VALUES(:REC,:GROUPID,:PASNAME,:ENTTEXT,:SHOUGOU,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,:KISHU,:KIMATU,:DATALOCK,")
                << vals2 + gatedVals + QStringLiteral(")");
        }
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        q.setSql(sql.join(QLatin1Char('\n')));
        // Another client may take the same number between the MAX and the
        // insert: then the next free number is tried, inside this transaction.
        for (int attempt = 0;; ++attempt) {
            // Binding is done inside the loop because a retry changes AData.Rec, and the statement
            // must carry the new number.
            bindRow(q, AData);
            if (q.hasParam(QStringLiteral("DATAPLACEREC")))
                q.paramByName(QStringLiteral("DATAPLACEREC")).setInt(FDataPlaceRec);
            try {
                q.execute();
                break;
            } catch (const fb::Error &e) {
                // Only a key collision is worth another attempt. The statement runs at most
                // KeyCollisionRetries + 1 times, then the error goes on to runWriter.
                if (!isKeyCollision(e) || attempt >= KeyCollisionRetries)
                    throw;
                // The other client's row may not be visible here yet, so the maximum alone could
                // give the same number again. If 125 collided and GetRecMax(1) still says 125,
                // qMax(125, 126) moves on to 126. It also moves on when GetRecMax fails with 0.
                AData.Rec = qMax(GetRecMax(1), AData.Rec + 1);
            }
        }
        tx.finish(!FBatch);
        return true;
    });
}

// Rewrites the row found by REC and GROUPID, and by the place when one is set. A branch entry is
// handed to UpdateDataListChildRecord, because its row lives in CHILD_DATALIST. The shared copy
// and the branch rows are handled before the transaction is finished, so they belong to the same
// piece of work.
bool TDataSentakuListCtl::UpdateDataListRecord(const TDataListRec &AData, int AKyoyuDataNameUpdate, bool AErrorTrap)
{
    if (FDataListMode == vqdlKyoyuList)
        return true;
    if (blankPath(AData))
        return false;
    TDataListRec data = AData;
    // A number of 0 means that the entry has no stored row to update.
    if (data.Rec == 0)
        return false;
    if (data.GassanDataKbn == GassanBranch)
        return UpdateDataListChildRecord(data, AKyoyuDataNameUpdate, AErrorTrap);

    return runWriter(AErrorTrap, QStringLiteral("TDataSentakuListCtl.UpdateDataListRecord"), MsgUpdate, [&] {
        WriteTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        const QString placeLine = FDataPlaceRec > 0 ? QStringLiteral("\nAND (DATAPLACEREC=:DATAPLACEREC)") : QString();
        // The clause for the place is optional, so the parameter is set only when the current
        // statement has it. It must be called again after each setSql, like bindRow.
        auto bindPlace = [&] {
            if (q.hasParam(QStringLiteral("DATAPLACEREC")))
                q.paramByName(QStringLiteral("DATAPLACEREC")).setInt(FDataPlaceRec);
        };
        if (FAppType == vqatCS || FAppType == vqatSBC) {
            // A row that meanwhile holds another data set is left alone.
            q.setSql(QStringLiteral("SELECT PASNAME FROM %1\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)").arg(FDataListTableNM)
                     + placeLine);
            bindRow(q, data);
            bindPlace();
            q.open();
            const bool same = !q.eof()
                              && q.fieldByName(QStringLiteral("PASNAME")).asString().compare(data.DataPath, Qt::CaseInsensitive)
                                     == 0;
            q.close();
            // A missing row and a row with another path are treated alike: nothing is written and
            // the result is still true. The caller cannot tell this from a real update.
            if (!same) {
                tx.finish(!FBatch);
                return true;
            }
        }
        q.setSql(QStringLiteral("UPDATE ") + FDataListTableNM + QLatin1Char('\n') + SetLines
                 + setGatedLines(FDB_V1101_CloudShare, FDB_V1200_ReadOnly)
                 + QStringLiteral("\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)") + placeLine);
        bindRow(q, data);
        bindPlace();
        q.execute();

        // An emptied row loses its branch rows.
        if (data.Shougou.isEmpty() && data.Kishu.isZero() && data.Kimatu.isZero()) {
            q.setSql(QStringLiteral("DELETE FROM CHILD_DATALIST\nWHERE REC=:REC AND GROUPID=:GROUPID"));
            bindRow(q, data);
            q.execute();
        }
        if (data.NetDrive == 1)
            UpdateServerDataListRecord(data, AKyoyuDataNameUpdate, false);
        tx.finish(!FBatch);
        return true;
    });
}

// Deletes by folder path, not by the entry's own number, so each row of the group with that path
// above the fixed count goes. With a count of 120 and the path stored at REC 5 and 130, only 130
// is deleted. The branch rows are removed afterwards by DeleteDataListChildRecord. Under vqatSA a
// branch entry goes there directly and its parent row stays.
bool TDataSentakuListCtl::DeleteDataListRecord(const TDataListRec &AData, bool AErrorTrap)
{
    if (FDataListMode == vqdlKyoyuList)
        return true;
    if (blankPath(AData))
        return false;
    if (FAppType == vqatSA && AData.GassanDataKbn == GassanBranch)
        return DeleteDataListChildRecord(AData, AErrorTrap);

    return runWriter(AErrorTrap, QStringLiteral("TDataSentakuListCtl.DeleteDataListRecord"), MsgDelete, [&] {
        WriteTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        QString sql = QStringLiteral("DELETE FROM %1\nWHERE (PASNAME=:PASNAME) AND (REC>:REC) AND (GROUPID=:GROUPID)")
                          .arg(FDataListTableNM);
        if (FDataPlaceRec > 0)
            sql += QStringLiteral("\nAND (DATAPLACEREC=:DATAPLACEREC)");
        q.setSql(sql);
        bindGroup(q);
        q.paramByName(QStringLiteral("PASNAME")).setString(AData.DataPath);
        // The parameter named REC carries the lower limit here, not AData.Rec. That is why the
        // values are set one by one and not through bindRow.
        q.paramByName(QStringLiteral("REC")).setInt(dataListCount());
        if (FDataPlaceRec > 0)
            q.paramByName(QStringLiteral("DATAPLACEREC")).setInt(FDataPlaceRec);
        q.execute();
        DeleteDataListChildRecord(AData, false);
        tx.finish(!FBatch);
        return true;
    });
}

// Reads both entries by path, carries the descriptive fields over to the target and stores it with
// UpdateDataListRecord. Fields missing from the list below, such as Rec and DataPath, stay those
// of the target, so the update reaches the target's row and not the source's. If the target still
// has Rec 0 after the read, the update returns false.
bool TDataSentakuListCtl::CopyDataListRecord(const QString &ACopyMotoPath, const QString &ACopySakiPath, int AKyoyu)
{
    // AKyoyu serves twice, as the target's KyoyuLock and as the name-update argument. Clearing it
    // here switches off both for vqatCS and vqatSBC.
    if (FAppType == vqatCS || FAppType == vqatSBC)
        AKyoyu = 0;
    try {
        TDataListRec moto;
        InitDataListRecord(moto, ACopyMotoPath);
        GetDataListRecord(vqrkPath, moto, true);
        TDataListRec saki;
        InitDataListRecord(saki, ACopySakiPath);
        GetDataListRecord(vqrkPath, saki, true);

        saki.Group = moto.Group;
        saki.DataCode = moto.DataCode;
        saki.DataListName = moto.DataListName;
        saki.Shougou = moto.Shougou;
        saki.Nendo = moto.Nendo;
        saki.Kikan = moto.Kikan;
        saki.Kishu = moto.Kishu;
        saki.Kimatu = moto.Kimatu;
        saki.DataKbn = moto.DataKbn;
        saki.CodeKbn = moto.CodeKbn;
        saki.DataLock = moto.DataLock;
        saki.Tanto = moto.Tanto;
        saki.VerMajor = moto.VerMajor;
        saki.VerMinor = moto.VerMinor;
        saki.VerRevision = moto.VerRevision;
        saki.VerText = moto.VerText;
        saki.Data_Status = moto.Data_Status;
        saki.Yobi1 = moto.Yobi1;
        saki.Yobi2 = moto.Yobi2;
        saki.Yobi3 = moto.Yobi3;
        saki.Display_DataListName = moto.Display_DataListName;
        saki.KyoyuLock = AKyoyu;
        // Worked out after the copying, because it is derived from the record as it then stands.
        saki.LocalPath = DataListRecToLocalPath(saki);
        return UpdateDataListRecord(saki, AKyoyu, true);
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDataSentakuListCtl.CopyDataListRecord"), MsgCopy);
    }
    return false;
}

// Closes the gaps in the numbers above the fixed count. With a count of 120, rows 122, 125 and 126
// become 121, 122 and 123. Errors are not caught here but go to the caller.
void TDataSentakuListCtl::RestoreDataRecNo()
{
    if (FDataListMode == vqdlKyoyuList || (FAppType != vqatCS && FAppType != vqatSBC))
        return;
    WriteTransaction tx(FDM.IBTransactionDEF);
    const int count = dataListCount();
    const QString placeLine = FDataPlaceRec > 0 ? QStringLiteral("\nAND (DATAPLACEREC=:DATAPLACEREC)") : QString();
    fb::Query sel(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
    // Ascending order is essential. The next number is then never above the row being moved, and
    // lower rows have already been moved down, so a row does not land on a number still in use. In
    // another order, moving 126 to 122 could meet the old 122.
    sel.setSql(QStringLiteral("SELECT REC FROM %1\nWHERE (REC>:REC) AND (GROUPID=:GROUPID)").arg(FDataListTableNM)
               + placeLine + QStringLiteral("\nORDER BY REC"));
    bindGroup(sel);
    sel.paramByName(QStringLiteral("REC")).setInt(count);
    if (FDataPlaceRec > 0)
        sel.paramByName(QStringLiteral("DATAPLACEREC")).setInt(FDataPlaceRec);
    // The numbers are collected and the query closed first, so that the updates do not change the
    // table under an open cursor.
    QList<int> recs;
    for (sel.open(); !sel.eof(); sel.next())
        recs << sel.fieldByName(QStringLiteral("REC")).asInt();
    sel.close();

    fb::Query upd(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
    upd.setSql(QStringLiteral("UPDATE %1 SET REC=:NEWREC\nWHERE (REC=:OLDREC) AND (GROUPID=:GROUPID)").arg(FDataListTableNM)
               + placeLine);
    // Branch rows belong to the rows of DATALIST and move with their parent.
    fb::Query child(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
    child.setSql(QStringLiteral("UPDATE CHILD_DATALIST SET REC=:NEWREC\nWHERE (REC=:OLDREC) AND (GROUPID=:GROUPID)"));
    int next = count + 1;
    for (const int rec : recs) {
        // A row already in place needs no write, but it still uses up its number, so the counter
        // advances either way.
        if (rec != next) {
            upd.paramByName(QStringLiteral("NEWREC")).setInt(next);
            upd.paramByName(QStringLiteral("OLDREC")).setInt(rec);
            bindGroup(upd);
            if (FDataPlaceRec > 0)
                upd.paramByName(QStringLiteral("DATAPLACEREC")).setInt(FDataPlaceRec);
            upd.execute();
            if (FDataPlaceRec == 0) {
                child.paramByName(QStringLiteral("NEWREC")).setInt(next);
                child.paramByName(QStringLiteral("OLDREC")).setInt(rec);
                bindGroup(child);
                child.execute();
            }
        }
        ++next;
    }
    tx.finish(!FBatch);
}

// Writes one branch row, found by REC, ROWNO and GROUPID: it is updated when it exists and
// inserted otherwise. Under vqatCS and vqatSBC nothing is stored and the result is true, which is
// also what UpdateDataListRecord returns for a branch there.
bool TDataSentakuListCtl::UpdateDataListChildRecord(const TDataListRec &AData, int AKyoyuDataNameUpdate, bool AErrorTrap)
{
    Q_UNUSED(AKyoyuDataNameUpdate); // the shared branch row always gets the names
    if (FDataListMode == vqdlKyoyuList)
        return true;
    if (blankPath(AData))
        return false;
    if (FAppType == vqatCS || FAppType == vqatSBC)
        return true;
    return runWriter(AErrorTrap, QStringLiteral("TDataSentakuListCtl.UpdateDataListChildRecord"), MsgChildUpdate, [&] {
        TDataListRec data = AData;
        WriteTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        // The count and the update share this clause, so the row that was found is the row that
        // gets changed.
        const QString where = QStringLiteral("WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID");
        q.setSql(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST\n") + where);
        bindRow(q, data);
        q.open();
        const bool exists = !q.eof() && q.fieldByName(QStringLiteral("RECCNT")).asInt() > 0;
        q.close();
        if (exists) {
            q.setSql(QStringLiteral("UPDATE CHILD_DATALIST\n") + SetLines
                     + setGatedLines(FDB_V1101_CloudShare, FDB_V1200_ReadOnly) + QLatin1Char('\n') + where);
        } else {
            // The column order differs from the insert into DATALIST. The two value lines mirror
            // the two column lines, so a column added to one needs its parameter at the same place
            // in the other.
            q.setSql(QStringList{
                QStringLiteral("INSERT INTO CHILD_DATALIST(REC,ROWNO,GROUPID,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,"),
                QStringLiteral("KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,KYOYULOCK,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3")
                    + writeGatedColumns(FDB_V1101_CloudShare, FDB_V1200_ReadOnly) + QStringLiteral(")"),
                QStringLiteral("VALUES(:REC,:ROWNO,:GROUPID,:ENTTEXT,:SHOUGOU,:PASNAME,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,"),
                QStringLiteral(":KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:KYOYULOCK,:UPDATE_LOCK,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3")
                    + writeGatedParams(FDB_V1101_CloudShare, FDB_V1200_ReadOnly) + QStringLiteral(")")}
                         .join(QLatin1Char('\n')));
        }
        // Bound after the branch, since setSql has just replaced the counting statement. Both
        // forms use the same parameter names.
        bindRow(q, data);
        q.execute();
        if (data.NetDrive == 1)
            UpdateServerDataListChildRecord(data, 1, false);
        tx.finish(false);
        return true;
    });
}

// A branch entry loses just its own row, picked by ROWNO. Any other entry is taken as a parent and
// loses all the branch rows under its REC. With NetDrive 1 the matching rows of
// CHILD_SERVERDATALIST go too, found by drive letter and path because that table is not addressed
// by REC here.
bool TDataSentakuListCtl::DeleteDataListChildRecord(const TDataListRec &AData, bool AErrorTrap)
{
    if (FDataListMode == vqdlKyoyuList)
        return true;
    if (blankPath(AData))
        return false;
    if (FAppType == vqatCS || FAppType == vqatSBC)
        return true;
    return runWriter(AErrorTrap, QStringLiteral("TDataSentakuListCtl.DeleteDataListChildRecord"), MsgChildDelete, [&] {
        WriteTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        const bool branch = AData.GassanDataKbn == GassanBranch;
        q.setSql(branch ? QStringLiteral("DELETE FROM CHILD_DATALIST\nWHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID")
                        : QStringLiteral("DELETE FROM CHILD_DATALIST\nWHERE REC=:REC AND GROUPID=:GROUPID"));
        bindRow(q, AData);
        q.execute();
        if (AData.NetDrive == 1) {
            // The first character of the path is the drive letter: "D:\Data" gives "D".
            const QString drive = AData.DataPath.left(1);
            if (branch) {
                q.setSql(QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\nWHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND PASNAME=:PASNAME"));
                bindGroup(q);
                q.paramByName(QStringLiteral("PASNAME")).setString(AData.DataPath);
            } else {
                // Every branch below the parent's folder, taken literally: a
                // quote, "%" or "_" in a folder name reaches no other row.
                q.setSql(QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\nWHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER\n"
                                        "AND PASNAME LIKE :PASNAME")
                         + LikeEscape);
                bindGroup(q);
                // The added backslash ends the prefix at a folder boundary. For "D:\A" it covers
                // "D:\A\B" but not "D:\AB".
                q.paramByName(QStringLiteral("PASNAME")).setString(LikePrefixPattern(AData.DataPath + QLatin1Char('\\')));
            }
            q.paramByName(QStringLiteral("DRIVELETTER")).setString(drive);
            q.execute();
        }
        tx.finish(false);
        return true;
    });
}

// Puts the following writes into one transaction. While FBatch is set, the methods that call
// finish(!FBatch) pass false. Each call needs a CommitBatch or RollbackBatch afterwards, because
// nothing else here clears the flag.
void TDataSentakuListCtl::BeginBatch()
{
    fb::Transaction &tr = FDM.IBTransactionDEF;
    // Work that is already pending is committed first, so a later RollbackBatch does not undo it.
    if (tr.inTransaction())
        tr.commit();
    tr.start();
    // Set only after the start has succeeded; if start throws, the list is not left in batch mode.
    FBatch = true;
}

void TDataSentakuListCtl::CommitBatch()
{
    // Cleared before the commit, so that a commit that throws does not leave later writes in batch
    // mode.
    FBatch = false;
    if (FDM.IBTransactionDEF.inTransaction())
        FDM.IBTransactionDEF.commit();
}

// Drops what was written since BeginBatch. With no transaction open, only the flag is reset.
void TDataSentakuListCtl::RollbackBatch()
{
    FBatch = false;
    if (FDM.IBTransactionDEF.inTransaction())
        FDM.IBTransactionDEF.rollback();
}
