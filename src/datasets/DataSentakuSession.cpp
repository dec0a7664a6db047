/*
 * Holds the working state behind the data-set selection window: the loaded list, its filtered
 * output, the place being looked at and a pending copy. Loading reads the list through the list
 * control, clears what killed jobs left in the folders and corrects rows that name another data
 * set than their folder holds. Refreshing starts from a grid row, finds its record through the
 * parent and child index, compares it with the folder or the server, writes the row back and
 * redraws it. Grid rows refer to positions in the loaded list, so the view has to be redrawn after
 * each reload before its rows are used again.
 */
#include "datasets/DataSentakuSession.h"

#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/DatabaseServices.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/DateTexts.h"
#include "foundation/FileReplace.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Hooks shared by all sessions of the process. The paste copy and the server test are optional:
// while they are empty, Maintenance sets no copy procedure and RefreshOne asks the server itself.
TDataSentakuPasteCopy g_sessionPasteCopy;
TDataSentakuNewDataCreator g_sessionNewDataCreator;
TDataSentakuChecks::TServerExists g_sessionServerExists;

QString sessionNoDelim(const QString &APath) { return winpath::ExcludeTrailingPathDelimiter(APath); }

} // namespace

void SetDataSentakuPasteCopy(TDataSentakuPasteCopy AProc) { g_sessionPasteCopy = std::move(AProc); }
void SetDataSentakuNewDataCreator(TDataSentakuNewDataCreator AProc) { g_sessionNewDataCreator = std::move(AProc); }
const TDataSentakuNewDataCreator &DataSentakuNewDataCreator() { return g_sessionNewDataCreator; }
void SetDataSentakuServerExists(TDataSentakuChecks::TServerExists AProc) { g_sessionServerExists = std::move(AProc); }
const TDataSentakuChecks::TServerExists &DataSentakuServerExists() { return g_sessionServerExists; }

int DataSentakuLockCode()
{
    // Takes the group part out of the operator code. With group 3 and code 30012 the result is
    // 30012 % 30000 = 12. Group 0 is kept away from the modulo, which would divide by zero.
    return SystemDef.GROUPID > 0 ? SystemDef.OPCODE % (SystemDef.GROUPID * 10000) : SystemDef.OPCODE;
}

// The callbacks hold AProgress by reference, so it has to live as long as AMaintenance may still
// report.
void DataSentakuAttachProgress(TDataSetMaintenance &AMaintenance, IDataSentakuUi::IProgress &AProgress)
{
    AMaintenance.setInfoProc([&AProgress](const QString &AText) { AProgress.Info(AText); });
    AMaintenance.setHideProgressProc([&AProgress] { AProgress.Hide(); });
}

// A new session looks at the default data place. View is not set here, and the methods that read
// or draw grid rows use it without a test, so it has to be attached before they are called.
TDataSentakuSession::TDataSentakuSession(TDM &ADM, TVqAppType AAppType)
    : DM(ADM), AppType(AAppType), FDataSentakuList(std::make_unique<TDataSentakuListCtl>(&ADM))
{
    FDataSentakuList->setAppType(AAppType);
    FDataPlaceRec = SystemDef.DataPlaceRec;
    FDataPlacePath = SystemDef.IBPATHDEF;
}

TDataSentakuSession::~TDataSentakuSession() = default;

// ------------------------------------------------------------ the list

int TDataSentakuSession::LoadDataList(bool ALookAtRows)
{
    // The place is handed over before each read, so a place changed since the last load takes
    // effect here. The return value counts the whole list and not the filtered output.
    FDataSentakuList->SetDataPlaceRec(FDataPlaceRec);
    // Sort column 0 means that none was chosen and falls back to the number column.
    const int col = FSortCol == 0 ? dscol::No : FSortCol;
    FDataSentakuList->Execute(0, DataSentakuSortField(col), TVqSortType(FSortType));
    FDataList = FDataSentakuList->ItemList();
    // What killed jobs left in the rows' folders is finished before any
    // status is shown. A mark that cannot be looked at is told by the row's
    // own refresh. A row whose folder holds another data set than it names
    // (a killed paste finished there, by this look or the start's) is
    // written again from the data set, and the list read again.
    if (ALookAtRows && AppType == vqatSA) {
        // One reader for every row: making one reads the product versions.
        TDataInfomation info(&DM);
        info.setAppType(AppType);
        bool rewritten = false;
        for (TDataSentakuRec &e : FDataList) {
            // The operator |= calls lookAtRow for every row. A short-circuiting || would stop
            // looking at folders after the first rewritten row.
            rewritten |= lookAtRow(info, e.Data);
            for (TDataListRec &c : e.ChildData)
                rewritten |= lookAtRow(info, c);
        }
        if (rewritten) {
            // Read again with the same sort, because a corrected name or date can move a row to
            // another position.
            FDataSentakuList->Execute(0, DataSentakuSortField(col), TVqSortType(FSortType));
            FDataList = FDataSentakuList->ItemList();
        }
    }
    // Both lists are taken after the possible second read, so they agree with FDataList.
    FChildList = FDataSentakuList->ItemChildList();
    FOutputDataList = FilterDataList(FDataList, FDataKensakuRec[1]);
    return int(FDataList.size());
}

// Returns true when the row was written anew, which tells LoadDataList to read the list again.
// Leftovers of killed jobs are cleared for any row, even one without a name. The comparison then
// stops at a running job, a rebuild, marks that could not be cleared or an unnamed row.
bool TDataSentakuSession::lookAtRow(TDataInfomation &AInfo, TDataListRec &ARec)
{
    const QString local = DataListRecToLocalPath(ARec);
    const TFolderWork work = ClearKilledWork(DM, local);
    if (!work.Errors.isEmpty() || work.Running != vqdsNone || work.Rebuild || ARec.DataListName.isEmpty())
        return false;
    TDataInfomationRec ini;
    // Comparing the small information file first avoids opening the database of each row. If
    // company and name both agree, or the file names no company, the row stays as it is.
    if (AInfo.ReadIniFile(local, ini) != 1 || ini.Shougou.isEmpty()
        || (ini.Shougou == ARec.Shougou && ini.DataListName == ARec.DataListName))
        return false;
    return refreshFromDataSet(AInfo, ARec, local, work);
}

// Brings information file and list row in line with what the database itself says. If the database
// cannot be read, it returns false with nothing written, and the caller decides what the row
// becomes.
bool TDataSentakuSession::refreshFromDataSet(TDataInfomation &AInfo, TDataListRec &ARec, const QString &ALocal,
                                             const TFolderWork &AWork)
{
    TDataInfomationRec rec;
    AInfo.ReadIniFile(ALocal, rec);
    // The database values are laid over a copy of the file's values, so a field that the reading
    // does not fill keeps what the file had.
    TDataInfomationRec fromDb = rec;
    if (AInfo.GetDataInfoRec(ALocal, fromDb) != 1)
        return false;
    // A folder whose marks could not be cleared (a full disk, told by the
    // caller) keeps its information file, and so does one whose disk has no
    // room for a change (told with its room); the row still shows the data
    // set.
    if (AWork.Errors.isEmpty()) {
        WroteOrToldRoom(
            AppType, ALocal,
            [&] {
                AInfo.WriteIniValue(ALocal, DataIniSectionStatus, QStringLiteral("UPDATE_LOCK"), fromDb.UpdateLock, false);
                AInfo.WriteIniValue(ALocal, DataIniSectionStatus, QStringLiteral("READ_ONLY"), fromDb.ReadOnly, false);
                AInfo.WriteIniFile(ALocal, DataIniSectionInfo, fromDb);
            },
            [&] { return RoomRunOutInfoText(ALocal); });
    }
    InfoRecToListRec(ARec, fromDb, false);
    WriteListRow(ARec);
    return true;
}

// Works in two ways. With AClear the row becomes an empty place and AInfo is not looked at;
// without it the data set's information is copied into the row.
void TDataSentakuSession::InfoRecToListRec(TDataListRec &ARec, const TDataInfomationRec &AInfo, bool AClear)
{
    if (AClear) {
        // The number, drive kind and path say where the place is, not what it holds, so they are
        // saved across the reset of the record.
        const QString path = ARec.DataPath;
        const int rec = ARec.Rec, net = ARec.NetDrive;
        ARec = TDataListRec();
        ARec.Rec = rec;
        ARec.NetDrive = net;
        ARec.DataPath = path;
        ARec.Group = SystemDef.GROUPID;
        ARec.Nendo = 1;
        // An emptied shared place is shown as a free area and gets KyoyuLock 1, which is also the
        // value RefreshOne asks for before it writes the server's mirror.
        if (net == 1) {
            ARec.DataListName = FreeAreaName;
            ARec.KyoyuLock = 1;
        }
        ARec.Display_DataListName = ARec.DataListName;
        ARec.LocalPath = DataListRecToLocalPath(ARec);
        return;
    }
    // Worked out before the copy, which may overwrite the field. A branch has to stay a branch
    // whatever its own data set says, or WriteListRow would send it to the table of the main rows.
    const std::uint8_t kind = ARec.GassanDataKbn == GassanBranch ? GassanBranch : AInfo.GassanDataKbn;
    FDataSentakuList->DataInfoRecToDataListRec(AInfo, ARec);
    ARec.GassanDataKbn = kind;
}

// Stops with an exception on a blank path, before anything is written. The errors of the list
// control are not trapped either, so callers have to expect both.
void TDataSentakuSession::WriteListRow(const TDataListRec &ARec)
{
    if (TrimZenHan(ARec.DataPath).isEmpty())
        throw EDataSentakuError(QStringLiteral("データフォルダパスが不正です。\r処理を中止します。"));
    if (ARec.GassanDataKbn == GassanBranch)
        FDataSentakuList->UpdateDataListChildRecord(ARec, 1, false);
    else
        FDataSentakuList->UpdateDataListRecord(ARec, 1, false);
}

// Replaces the branch rows of an entry with what its folders hold now. Old rows are deleted from
// the table and the entry before the folders are read, so branches whose folder has gone do not
// stay behind.
void TDataSentakuSession::RebuildBranchRows(int AListIndex)
{
    TDataSentakuRec &e = FDataList[AListIndex];
    // Rows of a shared place are rebuilt just while KyoyuLock is 1; otherwise their branches are
    // left as they were read.
    if (e.Data.NetDrive == 1 && e.Data.KyoyuLock != 1)
        return;
    for (const TDataListRec &c : e.ChildData)
        if (c.Data_Status == vqdbHason)
            return;
    for (const TDataListRec &c : e.ChildData)
        FDataSentakuList->DeleteDataListChildRecord(c, true);
    e.ChildData.clear();
    e.ChildDataCnt = 0;
    // Reached after the old rows are gone, so an entry that has stopped being a parent loses its
    // branches and gets no new ones.
    if (!IsGassanParent(e.Data.GassanDataKbn))
        return;
    const QString local = DataListRecToLocalPath(e.Data);
    const QStringList dirs = GetSubFolderList(local, 1);
    TDataInfomation info(&DM);
    info.setAppType(AppType);
    for (int i = 0; i < dirs.size(); ++i) {
        const QString folder = local + QLatin1Char('\\') + dirs[i];
        // A subfolder without a database file is no branch, but it still uses up a number because
        // RowNo comes from the folder position. With 01, tmp and 02, where tmp has no database,
        // the branches get 1 and 3.
        if (!QFileInfo(PathMap::toLocal(DataSentakuDbFile(folder))).isFile())
            continue;
        TDataListRec b;
        // The branch path is built on the parent's list path, so that both are written in the same
        // form. If that path has no folder part, the local folder is used instead.
        FDataSentakuList->InitDataListRecord(b, winpath::ExtractFileDir(e.Data.DataPath).isEmpty()
                                                    ? folder
                                                    : sessionNoDelim(e.Data.DataPath) + QLatin1Char('\\') + dirs[i]);
        b.Rec = e.Data.Rec;
        b.RowNo = i + 1;
        b.NetDrive = e.Data.NetDrive;
        b.KyoyuLock = e.Data.KyoyuLock;
        b.GassanDataKbn = GassanBranch;
        TDataInfomationRec rec;
        if (info.GetDataInfoRec(folder, rec) == 1) {
            FDataSentakuList->DataInfoRecToDataListRec(rec, b);
            info.WriteIniFileKeepShare(folder, rec);
        } else {
            // The database could not be read, so the information file has to supply the name and
            // dates. If it has no name either, the row gets a damaged label and borrows the
            // parent's company, dates and version so that it can still be shown.
            TDataInfomationRec fromIni;
            info.ReadIniFile(folder, fromIni);
            FDataSentakuList->DataInfoRecToDataListRec(fromIni, b);
            if (fromIni.DataListName.isEmpty()) {
                b.DataListName = QStringLiteral("破損データ");
                b.Display_DataListName = b.DataListName;
                b.Shougou = e.Data.Shougou;
                b.Nendo = e.Data.Nendo;
                b.Kishu = e.Data.Kishu;
                b.Kimatu = e.Data.Kimatu;
                b.Kikan = e.Data.Kikan;
                b.DataKbn = e.Data.DataKbn;
                b.CodeKbn = e.Data.CodeKbn;
                b.Tanto = e.Data.Tanto;
                b.VerMajor = e.Data.VerMajor;
                b.VerMinor = e.Data.VerMinor;
                b.VerRevision = e.Data.VerRevision;
                b.VerText = e.Data.VerText;
            }
            // Set even when the information file was complete, because it is the database that
            // failed. From then on the check at the top of this method keeps this parent's
            // branches from being rebuilt.
            b.Data_Status = vqdbHason;
        }
        // Set a second time because the copy from the information record may have replaced the
        // kind.
        b.GassanDataKbn = GassanBranch;
        FDataSentakuList->UpdateDataListChildRecord(b, 1, false);
        e.ChildData.append(b);
    }
    e.ChildDataCnt = int(e.ChildData.size());
}

// Brings one grid row up to date and redraws it. There are three cases: data on a server, a local
// database file that exists, and a local place without one. A row already marked damaged is just
// marked again and not opened.
void TDataSentakuSession::RefreshOne(int ARow)
{
    if (ARow < 0 || ARow >= View->RowCount())
        return;
    const TDataSentakuRow row = View->Row(ARow);
    if (row.Damaged == 1) {
        View->SetDamaged(ARow, 1);
        return;
    }
    const int li = row.ParentIndex;
    if (li < 0 || li >= FDataList.size())
        return;
    TDataSentakuRec &e = FDataList[li];
    TDataListRec &d = row.Branch ? e.ChildData[row.ChildIndex] : e.Data;
    const QString local = DataListRecToLocalPath(d);
    const QString db = DataSentakuDbFile(local);
    // Looked up before the work begins, while the grid still matches the loaded list.
    const int outIndex = RowToOutputIndex(ARow);
    TDataInfomation info(&DM);
    info.setAppType(AppType);
    // A restore or backup that runs in the folder keeps its status; what a
    // killed one left goes. A mark that cannot be looked at is reported.
    const TFolderWork work = AppType == vqatSA ? ClearKilledWork(DM, local) : TFolderWork();
    if (!work.Errors.isEmpty())
        ShowMessageBox(work.ErrorText(), MsgType::Warning);
    // A rebuild keeps its database to itself until it ends: the row shows who
    // rebuilds it (its operator in the information file), as a server's rows
    // show their lock, and nothing of it is opened or written.
    if (work.Rebuild) {
        TDataInfomationRec rec;
        info.ReadIniFile(local, rec);
        const int base = SystemDef.GROUPID * 10000;
        // Same reduction as in DataSentakuLockCode, applied to the operator found in the file: in
        // group 2, code 20005 is shown as 5. A base of 0 leaves the code whole.
        d.DataLock = base != 0 ? rec.OpCode % base : rec.OpCode;
        View->DisplayDataList(outIndex);
        return;
    }
    // A running restore's or paste's information file stays, and one whose marks say nothing.
    const bool keepInfo = work.Running == vqdsRest || work.Running == vqdsPaste || !work.Errors.isEmpty();
    if (AppType != vqatSA) {
        // A swap a killed job left on the server is finished first, unless an
        // operator holds the row (a job of theirs may still run there).
        TDataInfomationRec now;
        info.ReadIniFile(local, now);
        if (now.Status != vqdsLock)
            FinishServerReplacement(DM, db, AppType);
        // A hook set by SetDataSentakuServerExists answers in place of the server, so the same
        // test is used here as in Checks.
        const bool exists = g_sessionServerExists ? g_sessionServerExists(db)
                                           : DM.ServerFileOperation(QStringLiteral("FExist"), db, QString());
        if (exists) {
            TDataInfomationRec rec;
            // A row another operator holds keeps its name and the lock: the
            // lock record carries no information of the data set.
            if (info.ReadIniFile(local, rec) == 0 && rec.Status == vqdsLock) {
                View->DisplayDataList(outIndex);
                return;
            }
            InfoRecToListRec(d, rec, false);
            WriteListRow(d);
        } else if (!d.DataListName.isEmpty()) {
            // The database is gone but the row still names a data set, so the row is emptied. A
            // row without a name is already empty and is not written again.
            InfoRecToListRec(d, TDataInfomationRec(), true);
            WriteListRow(d);
        }
    } else if (QFileInfo(PathMap::toLocal(db)).isFile()) {
        if (refreshFromDataSet(info, d, local, work)) {
            // A branch has no branches of its own, so just a main row rebuilds the rows below it.
            if (!row.Branch)
                RebuildBranchRows(li);
        } else if (SystemDef.DataHasonFlg == 1) {
            // An unreadable database is marked as damaged just when the setting is 1; otherwise
            // the row keeps what it showed before.
            d.Data_Status = vqdbHason;
        }
    } else {
        // Without a database the information file describes nothing and would give a later look a
        // wrong name. It stays on shared places, and while a restore or paste is still at work or
        // the marks could not be read.
        if (d.NetDrive == 0 && !keepInfo)
            QFile::remove(PathMap::toLocal(winpath::IncludeTrailingPathDelimiter(local) + QStringLiteral("tvacc2.ini")));
        if (!d.DataListName.isEmpty()) {
            if (!row.Branch) {
                InfoRecToListRec(d, TDataInfomationRec(), true);
                e.ChildData.clear();
                e.ChildDataCnt = 0;
                WriteListRow(d);
            } else {
                FDataSentakuList->DeleteDataListChildRecord(d, true);
                TDataSentakuListCtl::DeleteChildData(&e, row.ChildIndex);
            }
        }
    }
    if (d.NetDrive == 1 && d.KyoyuLock == 1) {
        try {
            // The mirror writer replaces Rec with its own number, so it gets a copy and the list
            // row keeps its number. A failed mirror write does not stop the redraw below.
            TDataListRec copy = d;
            FDataSentakuList->UpdateServerDataListRecord(copy, 1, true);
        } catch (...) {
        }
    }
    View->DisplayDataList(outIndex);
}

// A row number of 0 or more refreshes that row and lets its exceptions through. A negative number
// refreshes all rows, and there each failure is shown in a message so that one bad row does not
// stop the others.
void TDataSentakuSession::RefreshRow(int ARow)
{
    if (ARow >= 0) {
        RefreshOne(ARow);
        return;
    }
    if (AppType != vqatSA) {
        try {
            // The numbers are put in order before the list is loaded, and the grid is redrawn
            // before the loop, so the loop below runs over the new rows.
            FDataSentakuList->RestoreDataRecNo();
            LoadDataList();
            View->DisplayDataList(-1);
        } catch (const std::exception &ex) {
            ShowMessageBox(QStringLiteral("データリストの更新に失敗しました。\r") + QString::fromUtf8(ex.what()), MsgType::Error);
        }
    }
    for (int r = 0; r < View->RowCount(); ++r) {
        try {
            RefreshOne(r);
        } catch (const std::exception &ex) {
            ShowMessageBox(QStringLiteral("データリストの更新に失敗しました。\r") + QString::fromUtf8(ex.what()), MsgType::Error);
        }
    }
}

// Focuses the first row whose local folder equals AFolder, ignoring case and a trailing delimiter.
// If no row matches, no row is focused, but the grid still gets the input focus.
void TDataSentakuSession::ReloadAndLocate(const QString &AFolder)
{
    LoadDataList();
    View->DisplayDataList(-1);
    for (int r = 0; r < View->RowCount(); ++r)
        if (GetLocalDataPath(r).compare(sessionNoDelim(AFolder), Qt::CaseInsensitive) == 0) {
            View->FocusRow(r);
            break;
        }
    View->FocusGrid();
}

// ------------------------------------------------------------ grid rows

TDataListRec TDataSentakuSession::GetRowRec(int ARow) const
{
    if (ARow < 0 || ARow >= View->RowCount())
        return {};
    // The loaded list is asked before the row's own copy, because a refresh changes the list. The
    // copy in the grid serves when the parent or child index no longer fits the list.
    const TDataSentakuRow &r = View->Row(ARow);
    if (r.ParentIndex < 0 || r.ParentIndex >= FDataList.size())
        return r.Data;
    const TDataSentakuRec &e = FDataList[r.ParentIndex];
    if (!r.Branch)
        return e.Data;
    return r.ChildIndex < e.ChildData.size() ? e.ChildData[r.ChildIndex] : r.Data;
}

QString TDataSentakuSession::GetLocalDataPath(int ARow) const { return DataListRecToLocalPath(GetRowRec(ARow)); }

// Turns a grid row into its position in the filtered output by way of the index in FDataList. A
// branch gives the position of its parent. A row that is not found gives 0, the same value as the
// first entry.
int TDataSentakuSession::RowToOutputIndex(int ARow) const
{
    const int li = ARow >= 0 && ARow < View->RowCount() ? View->Row(ARow).ParentIndex : -1;
    for (int i = 0; i < FOutputDataList.size(); ++i)
        if (FOutputDataList[i].Index == li)
            return i;
    return 0;
}

// The pointer leads into FDataList and must not be kept across a reload. AEntryRow may be null;
// otherwise it receives the grid row of the entry itself, which differs from ARow when ARow is a
// branch.
TDataSentakuRec *TDataSentakuSession::RowEntry(int ARow, int *AEntryRow)
{
    if (ARow < 0 || ARow >= View->RowCount())
        return nullptr;
    const int li = View->Row(ARow).ParentIndex;
    if (li < 0 || li >= FDataList.size())
        return nullptr;
    if (AEntryRow)
        *AEntryRow = View->EntryRow(li);
    return &FDataList[li];
}

// A branch whose index is past the end of the children gives the parent's record instead of null,
// so null always means that there is no entry.
TDataListRec *TDataSentakuSession::RowRecord(int ARow)
{
    TDataSentakuRec *e = RowEntry(ARow);
    if (!e)
        return nullptr;
    const TDataSentakuRow r = View->Row(ARow);
    return r.Branch && r.ChildIndex < e->ChildData.size() ? &e->ChildData[r.ChildIndex] : &e->Data;
}

void TDataSentakuSession::MarkDamaged(int ARow)
{
    TDataListRec *d = RowRecord(ARow);
    if (!d)
        return;
    // Record and grid are marked together: HasDamagedBranch and RebuildBranchRows look at the
    // record, RefreshOne at the grid row. Nothing is written to the table here.
    d->Data_Status = vqdbHason;
    View->SetDamaged(ARow, 1);
}

bool TDataSentakuSession::HasDamagedBranch(int AListIndex) const
{
    if (AListIndex < 0 || AListIndex >= FDataList.size() || !IsGassanParent(FDataList[AListIndex].Data.GassanDataKbn))
        return false;
    for (const TDataListRec &c : FDataList[AListIndex].ChildData)
        if (c.Data_Status == vqdbHason)
            return true;
    return false;
}

// --------------------------------------------------------------- checks

std::unique_ptr<TDataSentakuChecks> TDataSentakuSession::Checks() const
{
    // Built anew for each use, so that it works with the FProcType and server test that hold at
    // that moment.
    auto c = std::make_unique<TDataSentakuChecks>(DM, AppType, FProcType);
    if (g_sessionServerExists)
        c->setServerExists(g_sessionServerExists);
    return c;
}

int TDataSentakuSession::CheckDataStatus(const QString &APath, bool ANeedData, bool AShowMessage)
{
    return Checks()->CheckDataStatus(APath, ANeedData, AShowMessage);
}

int TDataSentakuSession::CheckDataExists(const QString &APath) { return Checks()->CheckDataExists(APath); }

bool TDataSentakuSession::ValidateLocal(const QString &AFolder)
{
    return DM.ValidateFbDataBase(SystemDef.SERVERNAME, AFolder, 1, 0) == 1;
}

bool TDataSentakuSession::HasRight(const QString &AFolder)
{
    TDataInfomation info(&DM);
    info.setAppType(AppType);
    return info.IsDataSiyouKengen(AFolder);
}

// Sets the mark as a last step of other work, so a failure is swallowed and the caller is not told
// whether it was written.
void TDataSentakuSession::SetDataStatus(const QString &AFolder, int AStatus)
{
    try {
        TDataInfomation info(&DM);
        info.setAppType(AppType);
        info.WriteIniFileDataStatus(AFolder, TVqDataStatus(AStatus));
    } catch (const std::exception &) {
        // A folder that is gone has no status to set back.
    }
}

// The default place comes first. The session starts with FDataPlacePath equal to it, so the same
// root can appear twice.
QStringList TDataSentakuSession::DataRoots() const
{
    QStringList roots{sessionNoDelim(SystemDef.IBPATHDEF)};
    if (!FDataPlacePath.isEmpty())
        roots << sessionNoDelim(FDataPlacePath);
    return roots;
}

// The caller owns the result. It works on this session's list control, so it should be used while
// the session exists.
std::unique_ptr<TDataSetMaintenance> TDataSentakuSession::Maintenance()
{
    auto m = std::make_unique<TDataSetMaintenance>(DM, *FDataSentakuList, AppType);
    m->EraForm = IsEraDisplay();
    if (g_sessionPasteCopy)
        m->setFileCopyProc(g_sessionPasteCopy);
    return m;
}

// Gives the source of a pending copy its normal status back and forgets the copy. It may be called
// with no copy pending, and a second call finds nothing left to do.
void TDataSentakuSession::ReleaseCopySource()
{
    // Stays true if there was no source to set back. It becomes false just when the status could
    // not be written and the folder still exists.
    bool back = true;
    if (FCopy && !FCopyDataPath.isEmpty()) {
        try {
            TDataInfomation info(&DM);
            info.setAppType(AppType);
            info.WriteIniFileDataStatus(FCopyDataPath, vqdsNone);
        } catch (const std::exception &) {
            // A folder that is gone has no status to set back; one that could
            // not be written keeps the mark, for the next look to set it back.
            back = !QFileInfo(PathMap::toLocal(FCopyDataPath)).isDir();
        }
    }
    // Leave has to come before the reset below, which gives up the mark object.
    if (FCopyMark && !back)
        FCopyMark->Leave();
    FCopyMark.reset();
    FCopy = false;
    FCopyDataPath.clear();
}

// The source is released before the window comes forward, so the function keys are worked out with
// no copy pending.
void TDataSentakuSession::EndCopy()
{
    ReleaseCopySource();
    View->BringToFront();
    View->UpdateFunctionKeys();
}
