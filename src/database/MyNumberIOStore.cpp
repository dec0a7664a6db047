/*
 * Adapts the backup worker's store calls to TMyNumberIO and converts log entries between the two
 * record types. Each data set operation builds its own short-lived TMyNumberIO on the shared data
 * module, so no values or log entries carry over between calls. A log therefore travels through
 * the caller: ReadLog fills a TMyNumberLog, and MergeLog loads it into a new object.
 */
#include "database/MyNumberIOStore.h"

#include "database/MyNumberIO.h"
#include "database/QueryFactory.h"

#include <algorithm>

namespace {

TMyNumberLogEntry toEntry(const TMyNumberLogRec &ARec)
{
    return TMyNumberLogEntry{ARec.Hizuke, ARec.SerialNo, ARec.OpCode,    ARec.OpName,
                             ARec.HostName, int(ARec.State), ARec.ProcName, ARec.Comment};
}

TMyNumberLogRec toRec(const TMyNumberLogEntry &AEntry)
{
    TMyNumberLogRec rec;
    rec.Hizuke = AEntry.Hizuke;
    rec.SerialNo = AEntry.SerialNo;
    rec.OpCode = AEntry.OpCode;
    rec.OpName = AEntry.OpName;
    rec.HostName = AEntry.HostName;
    // Keeps the cast inside the enum: -3 becomes 0 (vqlsNone), 42 becomes 10 (vqlsUpdatePassword).
    rec.State = TVqLogState(std::clamp(AEntry.State, 0, int(vqlsUpdatePassword)));
    rec.ProcName = AEntry.ProcName;
    rec.Comment = AEntry.Comment;
    return rec;
}

} // namespace

TMyNumberIOStore::TMyNumberIOStore() : TMyNumberIOStore(CurrentDataModule()) {}

// Only a reference is kept, so ADM must outlive this store.
TMyNumberIOStore::TMyNumberIOStore(TDM &ADM) : FDM(ADM) {}

bool TMyNumberIOStore::ReadInfo(const QString &AHostName, const QString &ADataPath, int &AUseKbn, QString &APassword)
{
    TMyNumberIO io(FDM);
    // The empty last argument makes this a plain read; "MYNUMBER_CLEAR" would clear the data set.
    const bool ok = io.GetMyNumberInfo(AHostName, ADataPath, QString(), QString());
    AUseKbn = io.MyNumberUseKbn();
    APassword = io.MyNumberPassword();
    return ok;
}

bool TMyNumberIOStore::IsPasswordAuth(const QString &APassword)
{
    return IsMyNumberPasswordAuth(APassword);
}

bool TMyNumberIOStore::AddLog(const QString &AHostName, const QString &ADataPath, int AState, const QString &ASenderName)
{
    TMyNumberIO io(FDM);
    TMyNumberLogRec rec;
    io.InitLogRecord(rec, TVqLogState(std::clamp(AState, 0, int(vqlsUpdatePassword))), ASenderName);
    return io.AddLog(rec, AHostName, ADataPath);
}

bool TMyNumberIOStore::ReadLog(const QString &AHostName, const QString &ADataPath, TMyNumberLog &ALog)
{
    TMyNumberIO io(FDM);
    // Emptied first, so a failed read leaves no old entries behind.
    ALog = TMyNumberLog();
    if (!io.ExecuteLog(AHostName, ADataPath))
        return false;
    ALog.Shougou = io.Shougou();
    for (const TMyNumberLogRec &rec : io.ItemList())
        ALog.Entries.append(toEntry(rec));
    return true;
}

bool TMyNumberIOStore::StripValues(const QString &AHostName, const QString &ADataPath, const QString &ASenderName)
{
    TMyNumberIO io(FDM);
    return io.StripMyNumber(AHostName, ADataPath, ASenderName);
}

bool TMyNumberIOStore::MergeLog(const QString &AHostName, const QString &ADataPath, const TMyNumberLog &ALog)
{
    TMyNumberIO io(FDM);
    TMyNumberLogList entries;
    for (const TMyNumberLogEntry &e : ALog.Entries)
        entries.append(toRec(e));
    // Must precede MergeLog, which compares this company name with the data set's.
    io.SetItemList(ALog.Shougou, entries);
    return io.MergeLog(AHostName, ADataPath);
}
