// The data-set list control: shared data sets and their local working copies
// (mapping between a local folder and the shared path, download and upload).
#include "datasets/DataListSql.h"
#include "datasets/DataSentakuListCtl.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellHooks.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace datalistsql;

namespace {

// Heads the state message when a transfer answers -1 and the source's status is not vqdsHason; for
// that status CaptionDamaged is used.
const QString CaptionInUse = QStringLiteral("共有データは現在使用されています。");
const QString CaptionDamaged = QStringLiteral(
    "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString CaptionUnreachable = QStringLiteral(
    "共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。");
const QString StateWindowTitle = QStringLiteral("選択データの状態");

// A blank path is turned away before the join, which would otherwise test the bare file name.
// isFile() means that a directory bearing the data file's name does not count.
bool holdsDataFile(const QString &AFolder)
{
    return !AFolder.trimmed().isEmpty()
           && QFileInfo(PathMap::toLocal(winpath::Combine(ExcludePathDelimiter(AFolder), ProductConst.DataFile))).isFile();
}

void hideProgress()
{
    HideAnimeDialog();
}

// Whether two spellings name one folder: the same file-system object once
// mapped, whatever "..", links or letter case (a share mounted without regard
// to case) the spellings hold; the text when a folder cannot be looked at.
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    // Device and inode are compared together because an inode number is unique only within one
    // device. Both folders must exist for this test to decide.
    if (::stat(QFile::encodeName(PathMap::toLocal(ExcludePathDelimiter(a))).constData(), &sa) == 0
        && ::stat(QFile::encodeName(PathMap::toLocal(ExcludePathDelimiter(b))).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Reached when either folder cannot be looked at. Trailing delimiters and letter case are
    // ignored, so "C:\A\" and "c:\a" still match.
    return ExcludePathDelimiter(a).compare(ExcludePathDelimiter(b), Qt::CaseInsensitive) == 0;
}

// Deletes the data-set folders below AFolder that are not among AKept.
void dropOtherBranches(const QString &AFolder, const QStringList &AKept, bool AShowErrors)
{
    for (const QString &sub : GetSubFolderList(AFolder, 0)) {
        // A folder must have a data-set name and hold a data file to be deleted; other folders
        // below AFolder stay whatever AKept says.
        if (!IsDataSetFolderName(sub) || !holdsDataFile(sub))
            continue;
        // AKept is compared through sameFile, as its paths come from list rows and may be spelled
        // differently from the folders found on disk. With an empty AKept every data-set folder
        // found here goes.
        bool keep = false;
        for (const QString &k : AKept)
            keep = keep || sameFile(k, sub);
        if (!keep)
            SHFileDelete(sub, shfoDelete, false, AShowErrors);
    }
}

// The working copy of a branch: its shared path with the entry's shared
// folder replaced by the entry's working copy.
QString branchWorkingCopy(const TDataListRec &AEntry, const TDataListRec &ABranch)
{
    // Both folders lose their trailing delimiter because the remainder taken by mid() brings its
    // own. With the entry at \\srv\d\0005 and its working copy at C:\w\0005, the branch
    // \\srv\d\0005\0002 becomes C:\w\0005\0002. A branch path that does not start with the shared
    // folder comes back unchanged.
    const QString shared = ExcludePathDelimiter(AEntry.DataPath);
    QString path = ABranch.DataPath;
    if (path.startsWith(shared, Qt::CaseInsensitive))
        path = ExcludePathDelimiter(AEntry.LocalPath) + path.mid(shared.size());
    return path;
}

} // namespace

// Finds the shared path behind a local path. Unless a list row is found, the answer is the local
// path itself with drive and lock 0, and that still counts as success; false means a blank path or
// a database error.
bool TDataSentakuListCtl::ConvLocalPathToSharePath(const QString &ALocalPath, QString &AKyoyuPath, int &ANetDrive,
                                                   int &AKyoyuLock)
{
    // Leaves before the outputs are set, so in this mode the caller keeps the values it passed in
    // and must have initialised them.
    if (FDataListMode == vqdlKyoyuList)
        return true;
    AKyoyuPath = ALocalPath;
    ANetDrive = 0;
    AKyoyuLock = 0;
    if (TrimZenHan(ALocalPath).isEmpty())
        return false;
    if (FAppType != vqatSA)
        return true;
    ReadTransaction tx(FDM.IBTransactionDEF);
    try {
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        // UNION merges equal rows, so a count of 1 in both tables comes back as a single 1. The
        // sum therefore serves just the test for zero below, not as a number of rows.
        q.setSql(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST\n"
                                "WHERE (GROUPID=:GROUPID1) AND (UPPER(PASNAME)=:PASNAME1)\n"
                                "UNION\n"
                                "SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST\n"
                                "WHERE (GROUPID=:GROUPID2) AND (UPPER(PASNAME)=:PASNAME2)"));
        q.paramByName(QStringLiteral("GROUPID1")).setInt(SystemDef.GROUPID);
        q.paramByName(QStringLiteral("GROUPID2")).setInt(SystemDef.GROUPID);
        q.paramByName(QStringLiteral("PASNAME1")).setString(ALocalPath.toUpper());
        q.paramByName(QStringLiteral("PASNAME2")).setString(ALocalPath.toUpper());
        int count = 0;
        for (q.open(); !q.eof(); q.next())
            count += q.fieldByName(QStringLiteral("RECCNT")).asInt();
        q.close();

        // A path registered in either table, or one that GetUNCPath rewrites, stays its own
        // answer. Otherwise the number in the folder name is taken as the REC of the list row.
        if (count == 0 && GetUNCPath(ALocalPath) == ALocalPath) {
            QString dirName;
            QString childDirName;
            LocalPathToDataDirName(ALocalPath, dirName, childDirName);
            q.setSql(QStringLiteral("SELECT REC,PASNAME,NETDRIVE,KYOYULOCK FROM DATALIST\nWHERE REC=:REC AND GROUPID=:GROUPID"));
            bindGroup(q);
            q.paramByName(QStringLiteral("REC")).setInt(folderNumber(dirName));
            for (q.open(); !q.eof(); q.next()) {
                const QString pasname = q.fieldByName(QStringLiteral("PASNAME")).asString();
                if (pasname.isEmpty())
                    continue; // a free row names no data set
                AKyoyuPath = pasname;
                ANetDrive = q.fieldByName(QStringLiteral("NETDRIVE")).asInt();
                AKyoyuLock = q.fieldByName(QStringLiteral("KYOYULOCK")).asInt();
                // The row holds the path of the parent data set, so a branch folder has to be
                // appended: \\srv\d\0005 with branch 0002 gives \\srv\d\0005\0002.
                if (!childDirName.isEmpty())
                    AKyoyuPath += QLatin1Char('\\') + childDirName;
            }
            q.close();
        }
        tx.finish();
        return true;
    } catch (const fb::Error &e) {
        tx.rollback();
        IBErrorProc(e, QStringLiteral("TDataSentakuListCtl.ConvLocalPathToSharePath"), QString());
        return false;
    }
}

// Builds a whole entry, branches included, from the path of a working copy. When no row number is
// found it returns false with the record reset and no branches.
bool TDataSentakuListCtl::GetLocalPathToDataListRec(const QString &ALocalPath, TDataSentakuRec &ADataList)
{
    InitDataListRecord(ADataList.Data, QString());
    ADataList.ChildData.clear();
    ADataList.ChildDataCnt = 0;
    ADataList.Data.LocalPath = ALocalPath;
    QString share;
    int netDrive = 0;
    int kyoyuLock = 0;
    ConvLocalPathToSharePath(ALocalPath, share, netDrive, kyoyuLock);
    ADataList.Data.DataPath = share;
    ADataList.Data.NetDrive = netDrive;
    ADataList.Data.KyoyuLock = kyoyuLock;

    int rec = 0;
    // Stand-alone, the row number is read from the folder name; the other application types look
    // it up by path.
    if (FAppType == vqatSA) {
        QString dirName;
        QString childDirName;
        LocalPathToDataDirName(ALocalPath, dirName, childDirName);
        rec = folderNumber(dirName);
    } else {
        rec = GetRecNo(ALocalPath);
    }
    // A stand-alone folder whose name yields no number gets a second chance through the lookup by
    // path.
    if (rec == 0)
        rec = GetRecNo(ALocalPath);
    // The path and share fields were filled above, so the record is initialised again rather than
    // handed back half filled.
    if (rec <= 0) {
        InitDataListRecord(ADataList.Data, QString());
        return false;
    }
    // The number must be in place first, as the record is then read by it.
    ADataList.Data.Rec = rec;
    GetDataListRecord(vqrkRec, ADataList.Data, false);
    GetDataListChildRecord(ADataList, false);
    return true;
}

// The way back from a shared path to its working copy. An empty ALocalPath tells the caller that
// no row was found or that the query failed.
void TDataSentakuListCtl::GetSharePathToLocalPath(const QString &AKyoyuPath, std::uint8_t AGassanDataKbn,
                                                  QString &ALocalPath)
{
    ALocalPath.clear();
    if (TrimZenHan(AKyoyuPath).isEmpty())
        return;
    QString lookup = AKyoyuPath;
    // A branch is looked up through the folder above it: \\srv\d\0005\0002 is searched as
    // \\srv\d\0005.
    if (AGassanDataKbn == GassanBranch)
        lookup = TrimZenHan(ExcludePathDelimiter(winpath::ExtractFileDir(ExcludePathDelimiter(AKyoyuPath))));
    int rec = 0;
    try {
        ReadTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        QString sql = QStringLiteral("SELECT REC FROM %1\nWHERE (PASNAME=:PASNAME) AND (GROUPID=:GROUPID)").arg(FDataListTableNM);
        // The condition is added just when a data place is chosen; the parameter below must be
        // bound under the same test, or the SQL and its parameters no longer agree.
        if (FDataPlaceRec > 0)
            sql += QStringLiteral("\nAND (DATAPLACEREC=:DATAPLACEREC)");
        // One row is read, so if several rows carry the same path the lowest REC wins.
        q.setSql(sql + QStringLiteral("\nORDER BY REC"));
        bindGroup(q);
        q.paramByName(QStringLiteral("PASNAME")).setString(lookup);
        if (FDataPlaceRec > 0)
            q.paramByName(QStringLiteral("DATAPLACEREC")).setInt(FDataPlaceRec);
        q.open();
        if (!q.eof())
            rec = q.fieldByName(QStringLiteral("REC")).asInt();
        q.close();
        tx.finish();
    } catch (const std::exception &) {
        // The number may already have been read when finish() raises, so it is put back to 0 and
        // the failure ends as "not found".
        rec = 0;
    }
    if (rec == 0)
        return;
    // The row gets the path as passed in, not the lookup path, so the branch folder is still there
    // when the working copy is derived.
    TDataListRec row;
    row.Rec = rec;
    row.NetDrive = 1;
    row.DataPath = AKyoyuPath;
    row.GassanDataKbn = AGassanDataKbn;
    ALocalPath = DataListRecToLocalPath(row);
}

// Tells the operator who holds the data set, using the information record the caller passes in. A
// missing operator code leaves the heading without a number beneath it.
void TDataSentakuListCtl::showStateMessage(const TDataSentakuRec &AData, const TDataInfomationRec &AInfo,
                                           const QString &ACaption)
{
    hideProgress();
    FMessageList.clear();
    FMessageList << QStringLiteral("【データフォルダ】") << QStringLiteral("　") + AData.Data.DataPath << QString()
                 << QStringLiteral("【オペレータ】");
    if (AInfo.KyoyuOpCode > 0) {
        // Strips the group part from the operator code: with GROUPID 3 the code 30012 is shown as
        // 12. GROUPID 0 would make the divisor 0, so the code is then shown whole.
        const int base = SystemDef.GROUPID * 10000;
        FMessageList << QStringLiteral("　%1").arg(base != 0 ? AInfo.KyoyuOpCode % base : AInfo.KyoyuOpCode);
    }
    FMessageList << QString() << QStringLiteral("【オペレータ名】") << QStringLiteral("　") + AInfo.KyoyuOpName;
    ShowMessageBox(ACaption + QStringLiteral("\r\r") + FMessageList.join(QLatin1Char('\r')), MsgType::Information,
                   MsgButtons::Ok, StateWindowTitle);
}

// Names just the path, since the information file that would name an operator could not be read.
void TDataSentakuListCtl::showServerUnreachable(const TDataSentakuRec &AData)
{
    hideProgress();
    FMessageList.clear();
    FMessageList << QStringLiteral("【共有データパス】") << AData.Data.DataPath;
    ShowMessageBox(CaptionUnreachable + QStringLiteral("\r\r") + FMessageList.join(QLatin1Char('\r')),
                   MsgType::Information, MsgButtons::Ok, StateWindowTitle);
}

// Takes a shared data set into its working copy: the list rows are refreshed from the server,
// damage is checked, then the entry and its branches are fetched. 1 means taken, 0 nothing taken,
// -1 refused, damaged or in use.
int TDataSentakuListCtl::DataDownLoad(TDataSentakuRec &AData, int ASilent)
{
    TDataListRec &entry = AData.Data;
    if (entry.DataPath.isEmpty() || entry.LocalPath.isEmpty())
        return 0;
    TDataInfomation info(&FDM);
    info.setAppType(FAppType);
    TDataInfomationRec server;
    // An entry with the free-area name goes on without a readable information file; its empty
    // names are then filled from the fallback below. ASilent 1 suppresses this message but not the
    // state messages further down.
    if (info.ReadIniFile(entry.DataPath, server) != 1 && !IsFreeAreaName(entry.DataListName)) {
        if (ASilent != 1)
            showServerUnreachable(AData);
        return 0;
    }

    // The list row is refreshed from the server; its branch rows start anew.
    const QString fallbackName = entry.DataListName.isEmpty() ? FreeAreaName : entry.DataListName;
    if (server.Shougou.isEmpty())
        server.Shougou = fallbackName;
    if (server.DataListName.isEmpty())
        server.DataListName = fallbackName;
    entry.DataListName = server.DataListName;
    entry.Display_DataListName = server.DataListName;
    entry.UpdateLock = server.UpdateLock;
    entry.ReadOnly = server.ReadOnly;
    entry.GassanDataKbn = server.GassanDataKbn;
    DataInfoRecToDataListRec(server, entry);
    // The lock is written as 0 before the transfer, so a refusal or an early return leaves the row
    // unlocked; it becomes 1 after a transfer that answers 1.
    entry.KyoyuLock = 0;
    UpdateDataListRecord(entry, 0, true);
    DeleteDataListChildRecord(entry, true);

    // Taken by this operator into this very working copy: nothing is copied
    // and the local branches stay as they are.
    const bool alreadyTakenHere = server.KyoyuStatus == vqksExec && server.KyoyuOpCode == SystemDef.OPCODE;
    // Damage is settled before anything is copied. If the entry itself is damaged, its branches
    // are not read at all.
    bool refused = server.Status == vqdsHason;
    if (!refused && IsGassanParent(entry.GassanDataKbn)) {
        AData.ChildData.clear();
        int rowNo = 0;
        for (const QString &sub : GetSubFolderList(entry.DataPath, 0)) {
            if (!IsDataSetFolderName(sub) || !holdsDataFile(sub))
                continue;
            TDataInfomationRec branchInfo;
            info.ReadIniFile(sub, branchInfo);
            // One damaged branch refuses the whole data set, yet the loop runs on so that every
            // branch found still gets its row.
            if (branchInfo.Status == vqdsHason)
                refused = true;
            TDataListRec child;
            InitDataListRecord(child, sub);
            child.Rec = entry.Rec;
            // Counted after the skips above, so the rows are numbered 1, 2, 3 without gaps even
            // when other folders lie between the branches.
            child.RowNo = ++rowNo;
            child.NetDrive = entry.NetDrive;
            child.UpdateLock = entry.UpdateLock;
            child.ReadOnly = entry.ReadOnly;
            child.GassanDataKbn = GassanBranch;
            DataInfoRecToDataListRec(branchInfo, child);
            // Cleared after the conversion from the information record; downloadBranches sets it
            // when the branch has been fetched.
            child.KyoyuLock = 0;
            UpdateDataListRecord(child, 0, true);
            AData.ChildData.append(child);
        }
        AData.ChildDataCnt = int(AData.ChildData.size());
    }
    if (refused) {
        showStateMessage(AData, server, CaptionDamaged);
        return -1;
    }

    const int result = info.DataDownLoad(entry.DataPath, entry.LocalPath, ASilent);
    if (result == 0)
        return 0; // nothing was taken, so there is no mark to undo
    if (result == -1)
        showStateMessage(AData, info.DataInfoRec(),
                         info.DataInfoRec().Status == vqdsHason ? CaptionDamaged : CaptionInUse);
    // Must be set before downloadBranches runs, because each branch row copies its lock from the
    // entry.
    entry.KyoyuLock = result == 1 ? 1 : 0;
    UpdateDataListRecord(entry, 0, true);
    if (result == 1 && IsGassanParent(entry.GassanDataKbn) && !alreadyTakenHere)
        downloadBranches(AData, ASilent);
    return result;
}

bool TDataSentakuListCtl::downloadBranches(TDataSentakuRec &AData, int)
{
    TDataInfomation info(&FDM);
    info.setAppType(FAppType);
    // Each branch arrives in its working copy first; local branch folders the
    // server no longer has go only after every branch arrived.
    QStringList kept;
    bool complete = true;
    for (TDataListRec &child : AData.ChildData) {
        // A branch without a data file on the server is not added to the kept list, so its local
        // folder is removed at the end.
        if (!holdsDataFile(child.DataPath))
            continue;
        const QString local = branchWorkingCopy(AData.Data, child);
        kept << local;
        const int r = info.DataDownLoad(child.DataPath, local, 1);
        // Stops at the first branch that brought nothing. Rows already written keep their lock,
        // and no local folder is deleted.
        if (r == 0) {
            complete = false;
            break;
        }
        child.KyoyuLock = AData.Data.KyoyuLock;
        UpdateDataListRecord(child, 0, true);
    }
    if (!complete)
        return false;
    dropOtherBranches(AData.Data.LocalPath, kept, true);
    return true;
}

// Returns a working copy to the server, with the same result values as DataDownLoad. For any
// result but 1 the lock and the row stay as they were.
int TDataSentakuListCtl::DataUpLoad(TDataSentakuRec &AData, int ASilent)
{
    TDataListRec &entry = AData.Data;
    if (entry.DataPath.isEmpty() || entry.LocalPath.isEmpty())
        return 0;
    TDataInfomation info(&FDM);
    info.setAppType(FAppType);
    const int result = info.DataUpLoad(entry.DataPath, entry.LocalPath, ASilent);
    if (result == 1) {
        // Cleared before uploadBranches, which copies this value into each branch row it has sent
        // back.
        entry.KyoyuLock = 0;
        UpdateDataListRecord(entry, 0, true);
        uploadBranches(AData);
    } else if (result == -1) {
        showStateMessage(AData, info.DataInfoRec(),
                         info.DataInfoRec().Status == vqdsHason ? CaptionDamaged : CaptionInUse);
    }
    return result;
}

bool TDataSentakuListCtl::uploadBranches(TDataSentakuRec &AData)
{
    TDataInfomation info(&FDM);
    info.setAppType(FAppType);
    // The server's branches are replaced one by one; branch folders the
    // working copy no longer has go only after every branch is back, so a
    // failed upload never loses a branch on the server.
    QStringList kept;
    bool complete = true;
    if (IsGassanParent(AData.Data.GassanDataKbn)) {
        for (TDataListRec &child : AData.ChildData) {
            // A branch missing from the working copy counts as deleted: it is left out of the kept
            // list and goes from the server once the others are back.
            if (!holdsDataFile(child.LocalPath))
                continue;
            kept << child.DataPath;
            const int r = info.DataUpLoad(child.DataPath, child.LocalPath, 1);
            // A negative answer ends the run, while 0 lets the remaining branches still be sent.
            // Either one prevents the deletion below.
            if (r < 0) {
                complete = false;
                break;
            }
            if (r == 0) {
                complete = false; // this branch stays taken
                continue;
            }
            child.KyoyuLock = AData.Data.KyoyuLock;
            UpdateDataListRecord(child, 0, true);
        }
    }
    if (!complete)
        return false;
    // Unlike after a download, SHFileDelete is told not to show errors here. For an entry that is
    // not a merged parent the kept list is empty, so every data-set folder below the shared path
    // goes.
    dropOtherBranches(AData.Data.DataPath, kept, false);
    return true;
}
