/*
 * Keeps an in-memory list of data folders in step with table DATAPLACEMAN. Callers read the list
 * first and then address it by row; until then no row is valid. The operations check the row
 * against Keys, change the entry, mark it through RecKbn and leave SaveDataPlaceList to turn the
 * marks into statements. One query object, FSQL, serves the methods that run SQL, so a result set
 * is closed before the next statement takes it over. Folder checks and creation go through the
 * data module, prompts through the message sink.
 */
#include "datasets/DataPlace.h"

#include "database/DataModule.h"
#include "foundation/AppInfo.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/TextUtils.h"
#include "platform/fb/Query.h"
#include "platform/fb/TransactionGuard.h"

#include <algorithm>

namespace {

const QString NamedOnly = QStringLiteral("WHERE NAME<>''");

// Closes the shared query before returning, so the caller can give it the next statement straight
// away.
int countRows(fb::Query &q, bool ANamedOnly)
{
    q.setSql(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATAPLACEMAN")
             + (ANamedOnly ? QStringLiteral("\n") + NamedOnly : QString()));
    q.open();
    const int n = q.eof() ? 0 : q.fieldByName(QStringLiteral("RECCNT")).asInt();
    q.close();
    return n;
}

} // namespace

// The query is bound to the same transaction that the OwnTransaction guards below handle;
// otherwise their commit or rollback would not cover its statements.
TDataPlaceMan::TDataPlaceMan(TDM &ADM, TVqAppType AAppType)
    : FDM(ADM), FAppType(AAppType), FSQL(std::make_unique<fb::Query>(ADM.IBDatabaseDEF, ADM.IBTransactionDEF))
{
}

TDataPlaceMan::~TDataPlaceMan() = default;

// Empties the list before touching the database, so row numbers kept from an earlier read no
// longer hold, even when the result is false.
bool TDataPlaceMan::ReadDataPlaceList(bool ANamedOnly)
{
    FDataPlaceList.clear();
    fb::Query &q = *FSQL;
    try {
        fb::OwnTransaction own(FDM.IBTransactionDEF);
        try {
            // Counts the whole table whatever ANamedOnly says. A count of named slots could be 0
            // in a table that is already filled, and the slots would then be inserted a second
            // time.
            if (countRows(q, false) == 0) {
                q.setSql(QStringLiteral("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH)\n"
                                        "VALUES(:REC,:ORDERKBN,:NAME,:PATH)"));
                const QString base = SystemDef.IBPATHDEF;
                // With base C:\D, slot 0 gets the path C:\D, the name C:\D and order 1; slot 7
                // gets the path C:\D07, an empty name and order 8.
                for (int rec = 0; rec < DataPlaceSlotCount; ++rec) {
                    q.paramByName(QStringLiteral("REC")).setInt(rec);
                    q.paramByName(QStringLiteral("ORDERKBN")).setInt(rec + 1);
                    q.paramByName(QStringLiteral("NAME")).setString(rec == 0 ? base : QString());
                    // The spare folders follow the base folder's name directly.
                    q.paramByName(QStringLiteral("PATH"))
                        .setString(rec == 0 ? base : base + QStringLiteral("%1").arg(rec, 2, 10, QLatin1Char('0')));
                    q.execute();
                }
            }
            FDataPlaceList.reserve(countRows(q, ANamedOnly));
            // Slots sharing an ORDERKBN fall back to slot order, so the row numbers stay the same
            // from one read to the next.
            q.setSql(QStringLiteral("SELECT REC,ORDERKBN,NAME,PATH FROM DATAPLACEMAN\n")
                     + (ANamedOnly ? NamedOnly + QStringLiteral("\n") : QString())
                     + QStringLiteral("ORDER BY ORDERKBN,REC"));
            for (q.open(); !q.eof(); q.next()) {
                TDataPlaceRec r;
                r.Rec = q.fieldByName(QStringLiteral("REC")).asInt();
                r.Order = q.fieldByName(QStringLiteral("ORDERKBN")).asInt();
                r.Name = q.fieldByName(QStringLiteral("NAME")).asString();
                r.DataPath = q.fieldByName(QStringLiteral("PATH")).asString();
                FDataPlaceList.append(r);
            }
            q.close();
            own.commit();
        } catch (...) {
            // The result set may still be open when a fetch fails, so it is closed before its
            // transaction is ended.
            q.close();
            own.rollback();
            throw;
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Works from the RecKbn marks: 1, 2 and 9 all write order and name, 1 also fills the slot's data
// list and 9 empties it. PATH is not written back, so a slot keeps the folder it was seeded with.
void TDataPlaceMan::SaveDataPlaceList()
{
    fb::Query &q = *FSQL;
    try {
        fb::OwnTransaction own(FDM.IBTransactionDEF);
        try {
            for (const TDataPlaceRec &r : std::as_const(FDataPlaceList)) {
                if (r.RecKbn <= 0)
                    continue;
                q.setSql(QStringLiteral("UPDATE DATAPLACEMAN SET ORDERKBN=:ORDERKBN,NAME=:NAME\nWHERE REC=:REC"));
                q.paramByName(QStringLiteral("ORDERKBN")).setInt(r.Order);
                q.paramByName(QStringLiteral("NAME")).setString(r.Name);
                q.paramByName(QStringLiteral("REC")).setInt(r.Rec);
                q.execute();
                if (r.RecKbn == 1) {
                    q.setSql(QStringLiteral("SELECT REC FROM SP_DATALIST_INSERT(:REC,:PATH,:MAXCNT)"));
                    q.paramByName(QStringLiteral("REC")).setInt(r.Rec);
                    q.paramByName(QStringLiteral("PATH")).setString(r.DataPath);
                    q.paramByName(QStringLiteral("MAXCNT")).setInt(AppInfo.DataListCnt);
                    // The procedure is run through a SELECT, so it advances as its rows are
                    // fetched. The empty loop drives it to its end; stopping early could leave
                    // part of its work undone.
                    for (q.open(); !q.eof(); q.next()) {
                    }
                    q.close();
                } else if (r.RecKbn == 9) {
                    // Only the data-list rows go. The DATAPLACEMAN row stays with its name
                    // emptied, which is what lets the slot be named again later.
                    q.setSql(QStringLiteral("DELETE FROM DATALIST_EX\nWHERE DATAPLACEREC=:REC"));
                    q.paramByName(QStringLiteral("REC")).setInt(r.Rec);
                    q.execute();
                }
            }
            own.commit();
        } catch (...) {
            q.close();
            own.rollback();
            throw;
        }
    } catch (...) {
        // The table is as it was: so is the list.
        const bool named = std::any_of(FDataPlaceList.cbegin(), FDataPlaceList.cend(),
                                       [](const TDataPlaceRec &r) { return r.Name.isEmpty(); });
        // The list does not record how it was read, so the mode is worked out from its content:
        // one entry with an empty name brings back all slots, otherwise the named ones alone are
        // read. Fresh entries also start with RecKbn 0, which drops the failed marks.
        ReadDataPlaceList(!named);
        throw;
    }
    // Reached only after the commit step. A mark left standing would repeat its statements at the
    // next save, for instance deleting the data-list rows again for a 9.
    for (TDataPlaceRec &r : FDataPlaceList)
        r.RecKbn = 0;
}

// ---------------------------------------------------------------- look-ups

QString TDataPlaceMan::GetItemList()
{
    // Replaces the current list with the named slots, so that the position of a name in the
    // returned text is also its row for SelectRec, SelectName and SelectPath. Rows taken from a
    // full read do not carry over.
    ReadDataPlaceList(true);
    QString out;
    for (const TDataPlaceRec &r : std::as_const(FDataPlaceList))
        out += r.Name + QLatin1Char('\r');
    return out;
}

int TDataPlaceMan::SelectRec(int AIndex) const { return validRow(AIndex) ? FDataPlaceList[AIndex].Rec : -1; }

QString TDataPlaceMan::SelectName(int AIndex) const { return validRow(AIndex) ? FDataPlaceList[AIndex].Name : QString(); }

QString TDataPlaceMan::SelectPath(int AIndex) const
{
    return validRow(AIndex) ? FDataPlaceList[AIndex].DataPath : QString();
}

// Gives -1 for an unknown slot, which the Select methods accept as an invalid row; RecToPath
// therefore ends in an empty string without a check of its own.
int TDataPlaceMan::RecToIndex(int ARec) const
{
    for (int i = 0; i < FDataPlaceList.size(); ++i)
        if (FDataPlaceList[i].Rec == ARec)
            return i;
    return -1;
}

QString TDataPlaceMan::RecToPath(int ARec) const { return SelectPath(RecToIndex(ARec)); }

// Compares the stored text as it is apart from case, so a trailing delimiter on one side prevents
// a match.
int TDataPlaceMan::PathToIndex(const QString &APath) const
{
    for (int i = 0; i < FDataPlaceList.size(); ++i)
        if (FDataPlaceList[i].DataPath.compare(APath, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TDataPlaceMan::PathToRec(const QString &APath) const { return SelectRec(PathToIndex(APath)); }

// -------------------------------------------------------------- operations

TDataPlaceKeys TDataPlaceMan::Keys(int ARow) const
{
    TDataPlaceKeys k;
    if (!validRow(ARow))
        return k;
    const TDataPlaceRec &r = FDataPlaceList[ARow];
    // Slot 0, the base folder, never gets the delete caption.
    if (r.Rec != 0)
        k.F5 = QStringLiteral("F5:削除");
    if (!TrimZenHan(r.Name).isEmpty()) {
        k.F3 = QStringLiteral("F3:名称変更");
    } else {
        k.F2 = QStringLiteral("F2:新規作成");
        // Takes back the delete caption set above, since an unnamed slot has nothing to release.
        k.F5 = QStringLiteral("F5:");
    }
    k.UpEnabled = ARow > 0;
    k.DownEnabled = ARow < FDataPlaceList.size() - 1;
    return k;
}

// Collects the folder names first and looks for the folders after the transaction has ended, so it
// is not held open during the directory checks.
bool TDataPlaceMan::ExistsPlaceData(int ARec)
{
    QStringList folders;
    fb::Query &q = *FSQL;
    try {
        fb::OwnTransaction own(FDM.IBTransactionDEF);
        try {
            q.setSql(QStringLiteral("SELECT PASNAME FROM DATALIST_EX\nWHERE (DATAPLACEREC=:REC)\nORDER BY REC"));
            q.paramByName(QStringLiteral("REC")).setInt(ARec);
            for (q.open(); !q.eof(); q.next())
                folders << q.fieldByName(QStringLiteral("PASNAME")).asString();
            q.close();
            own.commit();
        } catch (...) {
            q.close();
            own.rollback();
            throw;
        }
    } catch (const std::exception &) {
        return true;
    }
    for (const QString &f : std::as_const(folders))
        if (!f.trimmed().isEmpty() && FDM.AccDirectoryExists(f, FAppType))
            return true;
    return false;
}

bool TDataPlaceMan::NewPlace(int ARow, const QString &AName)
{
    if (!validRow(ARow) || Keys(ARow).F2 == QStringLiteral("F2:"))
        return false;
    const QString name = TrimZenHan(AName);
    if (name.isEmpty()) {
        ShowMessageBox(QStringLiteral("名称が入力されていません。"), MsgType::Information);
        return false;
    }
    TDataPlaceRec &r = FDataPlaceList[ARow];
    // A folder that is already there is reported but still taken over. Only a failed creation
    // stops here, before the entry is touched, so the slot stays unnamed.
    if (FDM.AccDirectoryExists(r.DataPath, FAppType)) {
        ShowMessageBox(QStringLiteral("既にデータサーバーにフォルダが作成されています。"), MsgType::Information);
    } else if (!FDM.AccMakeDirectory(r.DataPath, FAppType)) {
        ShowMessageBox(QStringLiteral("データサーバーへフォルダの作成に失敗しました。"), MsgType::Information);
        return false;
    }
    r.Name = name;
    r.RecKbn = 1;
    // On a database error this rebuilds the list and throws, so r must not be used after it.
    SaveDataPlaceList();
    return true;
}

bool TDataPlaceMan::RenamePlace(int ARow, const QString &AName)
{
    if (!validRow(ARow) || Keys(ARow).F3 == QStringLiteral("F3:"))
        return false;
    const QString name = TrimZenHan(AName);
    if (name.isEmpty()) {
        ShowMessageBox(QStringLiteral("名称が入力されていません。"), MsgType::Information);
        return false;
    }
    TDataPlaceRec &r = FDataPlaceList[ARow];
    r.Name = name;
    // Mark 2 writes the name without running the data-list procedure; folder and data list stay as
    // they are.
    r.RecKbn = 2;
    SaveDataPlaceList();
    return true;
}

// Gives up the slot's name and its data-list rows; the folder on the data server is not removed
// here.
bool TDataPlaceMan::ReleasePlace(int ARow)
{
    if (!validRow(ARow) || Keys(ARow).F5 == QStringLiteral("F5:"))
        return false;
    TDataPlaceRec &r = FDataPlaceList[ARow];
    if (ExistsPlaceData(r.Rec)) {
        ShowMessageBox(QStringLiteral("このフォルダ配下には会計データが存在しているため削除することが出来ません。\r"
                                      "どうしても削除を行いたい場合は、配下の会計データをすべて削除してから処理して下さい。"),
                       MsgType::Information);
        return false;
    }
    const int answer = ShowMessageBox(QStringLiteral("[") + r.Name + QStringLiteral("]を削除します。よろしいですか？"),
                                      MsgType::Confirmation, MsgButtons::OkCancel);
    if (answer != mrOk)
        return false;
    r.Name.clear();
    r.RecKbn = 9;
    SaveDataPlaceList();
    return true;
}

// Only the sign of ADelta counts, and 0 moves down like 1. Moving row 3 with -5 swaps it with row
// 2 and returns 2.
int TDataPlaceMan::MovePlace(int ARow, int ADelta)
{
    const int other = ARow + (ADelta < 0 ? -1 : 1);
    if (FDataPlaceList.size() < 2 || !validRow(ARow) || !validRow(other))
        return ARow;
    FDataPlaceList.swapItemsAt(ARow, other);
    // After the swap both entries are renumbered from their new positions: for rows 3 and 2 the
    // orders become 4 and 3. Both need the mark, or the table would keep one of the old numbers.
    for (const int i : {ARow, other}) {
        FDataPlaceList[i].Order = i + 1;
        FDataPlaceList[i].RecKbn = 2;
    }
    SaveDataPlaceList();
    return other;
}

QString TDataPlaceMan::GridHint()
{
    QString hint = QStringLiteral("データ管理フォルダの情報を管理します。|[F2]で新規作成、[F3]で名称変更、[F5]で削除します。（例外：\"ﾄﾞﾗｲﾌﾞ:\\zovizavidiv2\\data\"行の削除は禁止）\r\n[上へ][下へ]でリストの並べ替えが行えます。");
    // The path in the hint text is a placeholder that must keep matching this search string, or
    // the installation's own folder would not appear.
    hint.replace(QStringLiteral("\\zovizavidiv2\\data"), AppInfo.ServerDir.toUpper(), Qt::CaseInsensitive);
    return hint;
}
