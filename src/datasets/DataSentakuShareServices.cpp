/*
 * Window-free helpers behind the data-set list: they write a list row and mirror three of its
 * values into the folder's information file, switch a shared folder's status, and lock rows in the
 * list tables. The lock functions build one statement each from a checked table name and a common
 * WHERE clause, run it in a transaction and, when they write, judge success by the number of rows
 * changed. CheckPutBack marks damaged parts in the entry it is given, so its caller has to redraw
 * the row. DecideDataLockClick and IsReleasableWorkFolder only answer a question; the caller acts
 * on it.
 */
#include "datasets/DataSentakuShareServices.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/DataSentakuListCtl.h"
#include "datasets/DataSentakuLogic.h"
#include "datasets/DataSetMaintenanceRules.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>

// ----------------------------------------------------- shared-area list

TServerSentakuServices::TServerSentakuServices(TDM &ADM, TDataSentakuListCtl &AList, TVqAppType AAppType)
    : m_dm(ADM), m_list(AList), m_appType(AAppType)
{
}

bool TServerSentakuServices::UpdateSereverDataListRecord(const TDataListRec &AData)
{
    TDataListRec row = AData;
    // Any kind other than GassanBranch takes the entry path, so a merged parent is written like a
    // plain data set.
    const bool entry = AData.GassanDataKbn != GassanBranch;
    const bool written = entry ? m_list.UpdateServerDataListRecord(row, 1, true)
                               : m_list.UpdateServerDataListChildRecord(row, 1, true);
    // The row goes first: when it cannot be written, the information file stays untouched and does
    // not run ahead of the list.
    if (!written)
        return false;
    // A branch's folder gets the keys too, but only where its data set is:
    // an information file is never made for a folder without one.
    if (!QFileInfo(PathMap::toLocal(DataSentakuDbFile(AData.DataPath))).isFile())
        return true;
    TDataInfomation info(&m_dm);
    info.setAppType(m_appType);
    // The values come from AData, not from the working copy handed to the list control.
    info.WriteIniValue(AData.DataPath, DataIniSectionInfo, QStringLiteral("DATALISTNAME"), AData.DataListName, false);
    info.WriteIniValue(AData.DataPath, DataIniSectionStatus, QStringLiteral("UPDATE_LOCK"), AData.UpdateLock, false);
    info.WriteIniValue(AData.DataPath, DataIniSectionStatus, QStringLiteral("READ_ONLY"), AData.ReadOnly, false);
    return true;
}

TVqKyoyuStatus TServerSentakuServices::GetKyouyuStatus(const QString &AKyoyuPath)
{
    TDataInfomation info(&m_dm);
    info.setAppType(m_appType);
    TDataInfomationRec rec;
    info.ReadIniFile(AKyoyuPath, rec);
    return rec.KyoyuStatus;
}

int TServerSentakuServices::SetKyouyuStatus(const QString &AKyoyuPath, TVqKyoyuStatus AKyoyuStatus)
{
    if (AKyoyuStatus != vqksExec && AKyoyuStatus != vqksNone)
        return 0;
    // Reading first saves a needless write. A return of 0 therefore also covers a status that was
    // already right, not just a refused one.
    if (GetKyouyuStatus(AKyoyuPath) == AKyoyuStatus)
        return 0;
    TDataInfomation info(&m_dm);
    info.setAppType(m_appType);
    info.WriteIniFileKyoyuDataStatus(AKyoyuPath, AKyoyuStatus);
    return 1;
}

// ------------------------------------------------------------ row lock

int LogonCode(int AOpCode, int AGroupId)
{
    // Group 3 gives base 30000, so operator 30012 becomes 12. Group 0 gives base 0; the test below
    // then returns the code whole instead of dividing by zero.
    const int base = AGroupId * 10000;
    return base > 0 ? AOpCode % base : AOpCode;
}

namespace {

// A table name cannot be bound as a parameter. The lock functions call this before they open a
// transaction, so a wrong name throws with nothing started.
QString checkedTable(const QString &ATable)
{
    // Only the two list tables; the name goes into the statement text.
    if (ATable == QLatin1String("DATALIST") || ATable == QLatin1String("DATALIST_EX"))
        return ATable;
    throw std::invalid_argument("not a data-set list table");
}

// The place number narrows the search only in DATALIST_EX and only when it is above 0; otherwise
// REC and GROUPID alone select the row.
QString rowCondition(const QString &ATable, int ADataPlaceRec)
{
    QString w = QStringLiteral(" WHERE (REC=:REC) AND (GROUPID=:GROUPID)");
    if (ATable == QLatin1String("DATALIST_EX") && ADataPlaceRec > 0)
        w += QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)");
    return w;
}

void bindRow(fb::Query &q, int ARec, int ADataPlaceRec, int AGroupId)
{
    q.paramByName(QStringLiteral("REC")).setInt(ARec);
    q.paramByName(QStringLiteral("GROUPID")).setInt(AGroupId);
    // Asking the query whether the parameter exists keeps this in step with rowCondition without
    // repeating its test. The statement text must be set before this function is called.
    if (q.hasParam(QStringLiteral("DATAPLACEREC")))
        q.paramByName(QStringLiteral("DATAPLACEREC")).setInt(ADataPlaceRec);
}

} // namespace

bool LockDataListRow(TDM &ADM, const QString &ATable, int ARec, int ADataPlaceRec, int AGroupId, int ALogonCode)
{
    const QString table = checkedTable(ATable);
    fb::SharedTransaction tx(ADM.IBTransactionDEF, true);
    fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
    // Testing DATALOCK=0 inside the UPDATE leaves no gap between looking and taking, as a SELECT
    // followed by an UPDATE would. A row already held under the same code fails the test too, so a
    // second lock by its holder returns false.
    q.setSql(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET DATALOCK=:DATALOCK")
             + rowCondition(table, ADataPlaceRec) + QStringLiteral(" AND (DATALOCK=0)"));
    bindRow(q, ARec, ADataPlaceRec, AGroupId);
    q.paramByName(QStringLiteral("DATALOCK")).setInt(ALogonCode);
    const quint64 n = q.execute();
    tx.commit();
    return n == 1;
}

bool UnlockDataListRow(TDM &ADM, const QString &ATable, int ARec, int ADataPlaceRec, int AGroupId, int ALogonCode,
                       bool AForce)
{
    const QString table = checkedTable(ATable);
    fb::SharedTransaction tx(ADM.IBTransactionDEF, true);
    fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
    // Without force the holder is part of the condition, so a row held under another code stays
    // locked and the result is false. With force a free row matches nothing and also gives false.
    q.setSql(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET DATALOCK=0") + rowCondition(table, ADataPlaceRec)
             + (AForce ? QStringLiteral(" AND (DATALOCK<>0)") : QStringLiteral(" AND (DATALOCK=:HOLDER)")));
    bindRow(q, ARec, ADataPlaceRec, AGroupId);
    // HOLDER stands in the statement only without force, so it may be bound only then.
    if (!AForce)
        q.paramByName(QStringLiteral("HOLDER")).setInt(ALogonCode);
    const quint64 n = q.execute();
    tx.commit();
    return n == 1;
}

int DataListRowLock(TDM &ADM, const QString &ATable, int ARec, int ADataPlaceRec, int AGroupId)
{
    const QString table = checkedTable(ATable);
    fb::SharedTransaction tx(ADM.IBTransactionDEF);
    fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
    q.setSql(QStringLiteral("SELECT DATALOCK FROM ") + table + rowCondition(table, ADataPlaceRec));
    bindRow(q, ARec, ADataPlaceRec, AGroupId);
    q.open();
    // This is a snapshot: the row can change hands once the transaction ends. Use it to show a
    // holder, not to decide whether the lock can be taken.
    const int holder = q.eof() ? -1 : q.fieldByName(QStringLiteral("DATALOCK")).asInt();
    q.close();
    tx.commit();
    return holder;
}

// The tests run in order and rely on the numeric order of the status values. Status 3 with an
// empty cell gives Lock before the holder is looked at; status 2 with a filled cell gives Keep.
// AHolder and AOwnCode are full operator codes, while the cell holds the short log-on code, so the
// two kinds must not be compared.
TDataLockClick DecideDataLockClick(int AStatus, int ACellLock, int AHolder, int AOwnCode)
{
    if (AStatus <= vqdsError)
        return TDataLockClick::Nothing;
    if (AStatus > vqdsLock)
        return TDataLockClick::StatusBox;
    if (ACellLock == 0)
        return TDataLockClick::Lock;
    if (AStatus != vqdsLock)
        return TDataLockClick::Keep;
    return AHolder == AOwnCode ? TDataLockClick::Release : TDataLockClick::RefuseOther;
}

// ------------------------------------------------------------ put-back

TPutBackCheck CheckPutBack(TDataSentakuRec &AEntry, const TValidateProc &AValidate)
{
    TPutBackCheck r;
    // A failure of the entry's own database ends the check at once; branches are not looked at and
    // BranchDamaged stays false.
    if (!AValidate(DataListRecToLocalPath(AEntry.Data))) {
        AEntry.Data.Data_Status = vqdbHason;
        r.OwnDamaged = true;
        return r;
    }
    if (!IsGassanParent(AEntry.Data.GassanDataKbn))
        return r;
    // The loop goes on after a failure so that one pass marks every broken branch. With branches
    // sound, already marked and failing, NewlyDamaged holds only index 2, yet BranchDamaged is
    // true.
    for (int i = 0; i < AEntry.ChildData.size(); ++i) {
        TDataListRec &b = AEntry.ChildData[i];
        if (b.Data_Status == vqdbHason) {
            r.BranchDamaged = true;
            continue;
        }
        if (!AValidate(DataListRecToLocalPath(b))) {
            b.Data_Status = vqdbHason;
            r.NewlyDamaged << i;
            r.BranchDamaged = true;
        }
    }
    return r;
}

QStringList PutBackBrokenLines()
{
    return {QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの保管を中止します。"),
            QStringLiteral("データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。"),
            QStringLiteral("ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。")};
}

// --------------------------------------------------------- release guard

bool IsReleasableWorkFolder(const QString &AFolder, const TDataListRec &AEntry, const QString &ADataRoot)
{
    if (AEntry.Rec <= 0 || AEntry.GassanDataKbn == GassanBranch)
        return false;
    // Four digits are a minimum width: Rec 7 names the folder 0007, Rec 12345 the folder 12345.
    const QString own = QStringLiteral("%1\\%2").arg(ADataRoot).arg(AEntry.Rec, 4, 10, QLatin1Char('0'));
    return NormalizeDataPath(AFolder) == NormalizeDataPath(own) && IsDirectChildPath(ADataRoot, AFolder)
           && IsDeletableDataFolder(AFolder, {ADataRoot});
}
