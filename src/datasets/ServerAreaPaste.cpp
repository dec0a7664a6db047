#include "datasets/ServerAreaPaste.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/CloudShareIO.h"
#include "datasets/DataSentakuListCtl.h"
#include "datasets/DataSentakuLogic.h"
#include "datasets/DataSetMaintenanceRules.h"
#include "foundation/DateFormat.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cstdio>

namespace {

QString areaLoc(const QString &APath) { return PathMap::toLocal(APath); }
QString areaNoDelim(const QString &APath) { return winpath::ExcludeTrailingPathDelimiter(APath); }

bool areaRenameOver(const QString &AFrom, const QString &ATo)
{
    return std::rename(QFile::encodeName(AFrom).constData(), QFile::encodeName(ATo).constData()) == 0;
}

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
    QLockFile lock(statusLockFile(AFolder));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(5000))
        return false;
    TDataInfomation info(&ADM);
    info.setAppType(AAppType);
    TDataInfomationRec rec;
    info.ReadIniFile(AFolder, rec);
    if (rec.Status != vqdsNone && !(AAllowDamaged && rec.Status == vqdsHason))
        return false;
    info.WriteIniFileDataStatus(AFolder, AStatus);
    return true;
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
    if (AJob.DestDamaged) {
        if (ShowMessageBox(QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずにコピーを行います。\rよろしいですか？"),
                           MsgType::Confirmation, MsgButtons::OkCancel)
            != mrOk)
            return 0;
    } else if (!CompareDataInfo(QStringLiteral("貼り付け"), AJob.SourcePath, AJob.DestPath)) {
        return 0;
    }
    if (!ClaimDataStatus(m_dm, m_appType, AJob.DestPath, vqdsPaste, true)) {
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
    return pasteClaimed(AJob);
}

int TServerAreaPaste::pasteClaimed(TJob &AJob)
{
    const bool branchDest = AJob.DestBranch != nullptr;
    const QString destW = areaNoDelim(AJob.DestPath);
    const QString stageW = destW + QStringLiteral(".cp_");
    const QString from = AJob.CloudWorkCopy.isEmpty() ? AJob.SourcePath : AJob.CloudWorkCopy;
    const QString destL = areaLoc(destW), stageL = areaLoc(stageW), srcL = areaLoc(areaNoDelim(from));
    const QString oldL = destL + QStringLiteral(".ol_");
    auto fail = [&](const QString &AMessage) {
        RemoveFolderTree(stageL);
        ShowMessageBox(AMessage, MsgType::Warning);
        return -1;
    };
    RemoveFolderTree(stageL);
    struct StageCleanup {
        QString path;
        ~StageCleanup() { RemoveFolderTree(path); }
    } stageCleanup{stageL};
    // A run killed half way: the old folder comes back.
    if (QFileInfo::exists(oldL)) {
        if (QFileInfo(destL).isDir())
            RemoveFolderTree(oldL);
        else
            areaRenameOver(oldL, destL);
    }

    const auto copy = [&]() -> bool {
        bool copied = false;
        if (branchDest) {
            // A branch takes the data file only; its information file stays its own.
            copied = QDir().mkpath(stageL);
            for (const QString &f : QDir(destL).entryList(QDir::Files | QDir::Hidden)) {
                if (!copied)
                    break;
                if (f != DataSetDbFileName && f != QStringLiteral(".status.lck"))
                    copied = QFile::copy(QDir(destL).filePath(f), QDir(stageL).filePath(f));
            }
            const QString from = QDir(srcL).filePath(DataSetDbFileName), to = QDir(stageL).filePath(DataSetDbFileName);
            if (copied)
                copied = m_fileCopy ? m_fileCopy(from, to) : QFile::copy(from, to);
            if (copied)
                copied = QFileInfo(to).size() == QFileInfo(from).size();
        } else if (m_treeCopy) {
            copied = m_treeCopy(srcL, stageL);
        } else {
            copied = CopyFolderTree(srcL, stageL, m_fileCopy);
        }
        return copied;
    };
    const bool copied = m_copyRunner ? m_copyRunner(copy) : copy();
    if (!copied)
        return fail(QStringLiteral("データのコピーに失敗しました。\r貼り付け先のデータは変更されていません。"));
    QFile::remove(QDir(stageL).filePath(QStringLiteral(".status.lck")));

    // The identity of the copy, prepared in the staging folder.
    TDataInfomation info(&m_dm);
    info.setAppType(m_appType);
    TDataInfomationRec fresh;
    info.ReadIniFile(stageW, fresh);
    if (!branchDest) {
        info.WriteIniFileDataStatus(stageW, vqdsNone);
        fresh.Status = vqdsNone;
        fresh.Shougou = AJob.CopyData.Shougou;
        fresh.Code = AJob.CopyData.DataCode;
        fresh.DataListName = AJob.CopyData.DataListName;
        fresh.UpdateLock = AJob.CopyData.UpdateLock;
        fresh.GassanDataKbn = AJob.CopyData.GassanDataKbn;
        fresh.ReadOnly = AJob.CopyData.ReadOnly;
        info.WriteIniFile(stageW, DataIniSectionInfo, fresh);
        info.WriteIniFileKyoyuDataStatus(stageW, vqksNone);
    }

    TDataListRec &destRow = branchDest ? *AJob.DestBranch : AJob.DestEntry->Data;
    TDataListRec newRow = destRow;
    if (!branchDest) {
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

    // Swap the copy in; the old folder stays until the rows are committed.
    auto swapBack = [&] {
        if (QFileInfo::exists(oldL)) {
            RemoveFolderTree(destL + QStringLiteral(".bad"));
            areaRenameOver(destL, destL + QStringLiteral(".bad"));
            areaRenameOver(oldL, destL);
            RemoveFolderTree(destL + QStringLiteral(".bad"));
        }
    };
    bool swapped = areaRenameOver(destL, oldL);
    if (swapped && !areaRenameOver(stageL, destL)) {
        areaRenameOver(oldL, destL);
        swapped = false;
    }
    if (!swapped)
        return fail(QStringLiteral("貼り付け先のデータを置き換えられませんでした。\r貼り付け先のデータは変更されていません。"));

    // The rows as they will be, in one transaction.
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
        m_list.CommitBatch();
    } catch (const std::exception &e) {
        m_list.RollbackBatch();
        swapBack();
        return fail(QStringLiteral("データリストの更新に失敗しました。\r貼り付け先のデータは変更されていません。\r")
                    + QString::fromUtf8(e.what()));
    }
    RemoveFolderTree(oldL);

    destRow = newRow;
    if (!branchDest) {
        AJob.DestEntry->ChildData = branches;
        AJob.DestEntry->ChildDataCnt = int(branches.size());
        TDataSentakuListCtl::SetChildData_DisplayDataListName(AJob.DestEntry);
    }
    return 1;
}
