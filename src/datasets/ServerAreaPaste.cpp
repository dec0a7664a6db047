#include "datasets/ServerAreaPaste.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/DataSetHold.h"
#include "datasets/CloudShareIO.h"
#include "datasets/DataSentakuListCtl.h"
#include "datasets/DataSentakuLogic.h"
#include "datasets/DataSetMaintenanceRules.h"
#include "foundation/DateFormat.h"
#include "foundation/FileReplace.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QThread>


namespace {

QString areaLoc(const QString &APath) { return PathMap::toLocal(APath); }
QString areaNoDelim(const QString &APath) { return winpath::ExcludeTrailingPathDelimiter(APath); }

bool hasDataFile(const QString &AFolder) { return QFileInfo::exists(areaLoc(DataSentakuDbFile(AFolder))); }

// The folder's status lock: held only while a status is tested and set.
QString statusLockFile(const QString &AFolder)
{
    return QDir(areaLoc(AFolder)).filePath(QStringLiteral(".status.lck"));
}

// Sets the working status of a folder back to 1 when the scope ends.
class StatusBack {
public:
    StatusBack(TDataInfomation &AInfo, QString AFolder) : m_info(AInfo), m_folder(std::move(AFolder)) {}
    ~StatusBack()
    {
        try {
            if (!m_folder.isEmpty() && QFileInfo(areaLoc(m_folder)).isDir())
                m_info.WriteIniFileDataStatus(m_folder, vqdsNone);
        } catch (...) {
        }
    }

private:
    TDataInfomation &m_info;
    QString m_folder;
};

TDateTime areaInfoDate(const QString &AText)
{
    TDateTime value;
    if (AText.trimmed().isEmpty() || !TryStrToDate(AText.trimmed(), value, JpFormatSettings))
        return TDateTime();
    return value;
}

} // namespace

QString ServerCopyListName(const QString &AName)
{
    const QList<uint> chars = (AName + QStringLiteral("～コピー")).toUcs4();
    const QList<uint> cut = chars.mid(0, 40);
    return TrimZenHan(QString::fromUcs4(reinterpret_cast<const char32_t *>(cut.constData()), cut.size()));
}

bool ClaimDataStatus(TDM &ADM, TVqAppType AAppType, const QString &AFolder, TVqDataStatus AStatus, bool AAllowDamaged)
{
    if (!QFileInfo(areaLoc(AFolder)).isDir())
        return false;
    // A lock of the kernel's: one whose holder was killed is free at once.
    TFileLock lock(statusLockFile(AFolder));
    const QDeadlineTimer deadline(5000);
    for (;;) {
        const TFileLock::Result r = lock.acquire();
        if (r == TFileLock::Result::Taken)
            break;
        if (r == TFileLock::Result::Failed || deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    const struct Unlock {
        TFileLock &lock;
        ~Unlock() { lock.release(true); }
    } unlock{lock};
    TDataInfomation info(&ADM);
    info.setAppType(AAppType);
    TDataInfomationRec rec;
    info.ReadIniFile(AFolder, rec);
    if (rec.Status != vqdsNone && !(AAllowDamaged && rec.Status == vqdsHason))
        return false;
    info.WriteIniFileDataStatus(AFolder, AStatus);
    return true;
}

void ClearLeftStatusLock(const QString &AFolder)
{
    const QString file = statusLockFile(AFolder);
    if (!QFileInfo(file).isFile())
        return;
    TFileLock lock(file);
    if (lock.acquire(TFileLock::Open::Existing) == TFileLock::Result::Taken)
        lock.release(true);
}

TServerAreaPaste::TServerAreaPaste(TDM &ADM, TDataSentakuListCtl &AList, TVqAppType AAppType)
    : m_dm(ADM), m_list(AList), m_appType(AAppType)
{
}

bool TServerAreaPaste::CompareDataInfo(const QString &AOperation, const QString &ASource, const QString &ADest)
{
    if (ASource.isEmpty()) {
        ShowMessageBox(QStringLiteral("%1処理元のデータパスが不正です。\r").arg(AOperation), MsgType::Warning);
        return false;
    }
    if (ADest.isEmpty()) {
        ShowMessageBox(QStringLiteral("%1処理先のデータパスが不正です。\r").arg(AOperation), MsgType::Warning);
        return false;
    }
    if (!QFileInfo(areaLoc(ADest)).isDir())
        return QDir().mkpath(areaLoc(ADest));
    if (!hasDataFile(ADest))
        return true;
    TDataInfomation info(&m_dm);
    info.setAppType(m_appType);
    TDataInfomationRec s, d;
    info.ReadIniFile(ASource, s);
    info.ReadIniFile(ADest, d);
    const QStringList lines = CompareDataInfoLines(AOperation, s, d, false, false);
    if (lines.isEmpty())
        return true;
    return AskListMessage(CompareDataInfoMessage(AOperation, lines));
}

int TServerAreaPaste::Paste(TJob &AJob)
{
    TDataInfomation info(&m_dm);
    info.setAppType(m_appType);
    // The source is free again however the paste ends.
    StatusBack sourceBack(info, AJob.SourcePath);
    if (!AJob.DestEntry)
        return 0;
    const bool branchDest = AJob.DestBranch != nullptr;
    // Refuse a destination inside the source before anything is touched.
    if (!branchDest && (IsSameOrInsidePath(AJob.SourcePath, AJob.DestPath)
                        || (!AJob.CloudWorkCopy.isEmpty() && IsSameOrInsidePath(AJob.CloudWorkCopy, AJob.DestPath)))) {
        ShowMessageBox(QStringLiteral("貼付先にコピー元のパスが含まれています。処理を中断します。"), MsgType::Error);
        return 0;
    }
    // Another program's paste or copy of the area keeps it; this paste's
    // mark keeps theirs out until its status is back (destBack goes first).
    // With the mark held, what a killed job left there is finished, so that
    // the data set compared below is the one that is whole there.
    TPasteMark mark(AJob.DestPath);
    if (!mark.Take(m_dm, m_appType) || !LookWithMarks(m_dm, m_appType, {&mark.Mark()}, AJob.DestPath))
        return 0;
    if (AJob.DestDamaged) {
        if (ShowMessageBox(QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずにコピーを行います。\rよろしいですか？"),
                           MsgType::Confirmation, MsgButtons::OkCancel)
            != mrOk)
            return 0;
    } else if (!CompareDataInfo(QStringLiteral("貼り付け"), AJob.SourcePath, AJob.DestPath)) {
        return 0;
    }
    if (!ClaimDataStatus(m_dm, m_appType, AJob.DestPath, vqdsPaste, true)) {
        mark.Release();
        TDataInfomationRec rec;
        info.ReadIniFile(AJob.DestPath, rec);
        ShowListMessage(DataStatusMessage(AJob.DestPath, rec, SystemDef.GROUPID));
        return 0;
    }
    StatusBack destBack(info, AJob.DestPath);
    if (!AJob.CloudWorkCopy.isEmpty()) {
        // The copy comes from the received work copy, without its cloud line.
        info.WriteIniFileDataStatus(AJob.SourcePath, vqdsNone);
        TCloudShareIO(&m_dm).ClearCloudShareLine(SystemDef.SERVERNAME, AJob.CloudWorkCopy);
    }
    return pasteClaimed(AJob, mark);
}

int TServerAreaPaste::pasteClaimed(TJob &AJob, TPasteMark &AMark)
{
    const bool branchDest = AJob.DestBranch != nullptr;
    const QString destW = areaNoDelim(AJob.DestPath);
    // The paste's start on a live data set of this computer's engine: another
    // program there now refuses it, one there at the swap or one that wrote
    // meanwhile too. Nothing of the paste attaches to it until its swap.
    const QString destDb = DataSentakuDbFile(destW);
    TJobStart started;
    if (m_appType == vqatSA) {
        if (const std::optional<QString> refused = TPasteReplacement::StartOn(destDb, &started)) {
            ShowMessageBox(*refused, MsgType::Warning);
            return -1;
        }
    }
    const QString from = AJob.CloudWorkCopy.isEmpty() ? AJob.SourcePath : AJob.CloudWorkCopy;
    const QString srcL = areaLoc(areaNoDelim(from));
    // The copy is built beside the area under this job's own name (a branch
    // takes the database alone, its own files stay) and put in place in one
    // step; the area is only read until then.
    TPasteReplacement stage(m_dm, m_appType, destW, branchDest, &AMark);
    auto fail = [&](const QString &AMessage) {
        stage.Discard();
        ShowMessageBox(AMessage, MsgType::Warning);
        return -1;
    };
    const QString copyFailed = QStringLiteral("データのコピーに失敗しました。\r貼り付け先のデータは変更されていません。");
    if (stage.Make() != 0)
        return fail(copyFailed);
    const QString newL = areaLoc(stage.Item());

    // The source's databases by the engine: another program may write them.
    QString words;
    const TFileCopyProc fileCopy =
        m_fileCopy ? m_fileCopy : [&words](const QString &AFrom, const QString &ATo) { return CopyDataSetFile(AFrom, ATo, &words); };
    const auto copy = [&]() -> bool {
        bool copied = false;
        if (branchDest) {
            copied = fileCopy(QDir(srcL).filePath(DataSetDbFileName), newL);
        } else if (m_treeCopy) {
            copied = m_treeCopy(srcL, newL);
        } else {
            copied = CopyFolderTree(srcL, newL, fileCopy, true);
        }
        return copied;
    };
    const bool copied = m_copyRunner ? m_copyRunner(copy) : copy();
    if (!copied)
        return fail(words.isEmpty() ? copyFailed : copyFailed + QStringLiteral("\r[詳細]\r") + words);
    const QString stageW = stage.Folder();
    QFile::remove(QDir(areaLoc(stageW)).filePath(QStringLiteral(".status.lck")));

    // The identity of the copy, prepared in the stage.
    TDataInfomation info(&m_dm);
    info.setAppType(m_appType);
    TDataInfomationRec fresh;
    TDataListRec &destRow = branchDest ? *AJob.DestBranch : AJob.DestEntry->Data;
    TDataListRec newRow = destRow;
    if (!branchDest) {
        info.ReadIniFile(stageW, fresh);
        // The new folder shows the paste until it is done, as the old one does.
        info.WriteIniFileDataStatus(stageW, vqdsPaste);
        fresh.Status = vqdsNone;
        fresh.Shougou = AJob.CopyData.Shougou;
        fresh.Code = AJob.CopyData.DataCode;
        fresh.DataListName = AJob.CopyData.DataListName;
        fresh.UpdateLock = AJob.CopyData.UpdateLock;
        fresh.GassanDataKbn = AJob.CopyData.GassanDataKbn;
        fresh.ReadOnly = AJob.CopyData.ReadOnly;
        info.WriteIniFile(stageW, DataIniSectionInfo, fresh);
        info.WriteIniFileKyoyuDataStatus(stageW, vqksNone);
        newRow.DataCode = fresh.Code;
        newRow.DataListName = fresh.DataListName;
        newRow.Shougou = fresh.Shougou;
        newRow.Nendo = fresh.Nendo;
        newRow.Kikan = QStringLiteral("%1 ～ %2").arg(fresh.Kishu, fresh.Kimatu);
        newRow.Kishu = areaInfoDate(fresh.Kishu);
        newRow.Kimatu = areaInfoDate(fresh.Kimatu);
        newRow.DataKbn = fresh.DataKbn;
        newRow.CodeKbn = fresh.CodeKbn;
        newRow.Tanto = fresh.Tanto;
        newRow.DataLock = 0;
        newRow.VerMajor = fresh.VerMajor;
        newRow.VerMinor = fresh.VerMinor;
        newRow.VerRevision = fresh.VerRevision;
        newRow.VerText = fresh.VerText;
        newRow.UpdateLock = fresh.UpdateLock;
        newRow.GassanDataKbn = fresh.GassanDataKbn;
        newRow.CloudShare = fresh.CloudShare;
        newRow.ReadOnly = fresh.ReadOnly;
        newRow.Display_DataListName = newRow.DataListName;
    }
    newRow.Data_Status = vqdbOK;
    newRow.NetDrive = 1;

    // The rows as they will be, in one transaction, committed only once the
    // new data is in place.
    QList<TDataListRec> branches;
    int step = 0;
    auto before = [&] {
        if (m_listWrite)
            m_listWrite(++step);
    };
    try {
        m_list.BeginBatch();
        if (branchDest) {
            before();
            m_list.UpdateServerDataListRecord(newRow, 1, false);
        } else {
            TDataListRec all = AJob.DestEntry->Data;
            all.GassanDataKbn = GassanNormal; // every branch row of the entry
            before();
            m_list.DeleteServerDataListChildRecord(all, false);
            before();
            m_list.UpdateServerDataListRecord(newRow, 1, false);
            if (IsGassanParent(AJob.CopyData.GassanDataKbn) && IsGassanParent(AJob.SourceEntry.Data.GassanDataKbn)) {
                for (TDataListRec b : AJob.SourceEntry.ChildData) {
                    b.Rec = newRow.Rec;
                    b.DataPath.replace(areaNoDelim(AJob.SourcePath), destW, Qt::CaseInsensitive);
                    b.NetDrive = 1;
                    before();
                    m_list.UpdateServerDataListRecord(b, 0, false);
                    branches << b;
                }
            }
        }
    } catch (const std::exception &e) {
        m_list.RollbackBatch();
        return fail(PasteRowsFailedText() + QString::fromUtf8(e.what()));
    }

    // Another program on the destination would go on writing into the old
    // data after the paste: a live data set of this computer's engine is held
    // for the swap as the paste onto a data set holds it. One the engine
    // cannot open (damaged) is replaced as before.
    TDataSetHold hold;
    if (m_appType == vqatSA) {
        if (const std::optional<QString> refused = stage.HoldDestination(hold, destDb, areaLoc(destDb), started)) {
            m_list.RollbackBatch();
            return fail(*refused);
        }
    }

    if (const std::optional<QString> failed =
            stage.Commit([this] { m_list.CommitBatch(); }, [this] { m_list.RollbackBatch(); }))
        return failed->isEmpty() ? -1 : fail(*failed);

    destRow = newRow;
    if (!branchDest) {
        AJob.DestEntry->ChildData = branches;
        AJob.DestEntry->ChildDataCnt = int(branches.size());
        TDataSentakuListCtl::SetChildData_DisplayDataListName(AJob.DestEntry);
    }
    return 1;
}
