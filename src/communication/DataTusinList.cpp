// The data-set list rows the communication reads and writes back after a
// received data set was restored.
#include "communication/DataTusinCore.h"

#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"

#include <stdexcept>

namespace {

// Shared by the three UPDATE statements of UpdateDataListRecord. It has no WHERE, so each user
// must append its own, or every row of the table would be changed. A parameter added here also
// needs its value in bindSet.
const QString SetLines = QStringLiteral(
    "SET ENTTEXT=:ENTTEXT,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,"
    "VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,UPDATE_LOCK=:UPDATE_LOCK,READ_ONLY=:READ_ONLY");

// Raised for a list row whose path is blank. It isn't an fb::Error, so it reaches the caller
// without passing through IBErrorProc; fnJyusinCommit shows its text, read as UTF-8.
class EDataListPathError : public std::runtime_error {
public:
    EDataListPathError() : std::runtime_error("データフォルダパスが不正です。\r処理を中止します。") {}
};

// Fills the parameters named in SetLines and no others; those of the WHERE part are left to the
// caller. The names shift by one step: VerMinor goes to VER_MINOR1 and VerRevision to VER_MINOR2,
// the same pairing fnReadDataList uses.
void bindSet(fb::Query &q, const TDataListRec &d)
{
    q.paramByName(QStringLiteral("ENTTEXT")).setString(d.DataListName);
    q.paramByName(QStringLiteral("NENDO")).setInt(d.Nendo);
    q.paramByName(QStringLiteral("KISHU")).setDateTime(d.Kishu);
    q.paramByName(QStringLiteral("KIMATU")).setDateTime(d.Kimatu);
    q.paramByName(QStringLiteral("VER_MAJOR")).setInt(d.VerMajor);
    q.paramByName(QStringLiteral("VER_MINOR1")).setInt(d.VerMinor);
    q.paramByName(QStringLiteral("VER_MINOR2")).setInt(d.VerRevision);
    q.paramByName(QStringLiteral("VER_TEXT")).setString(d.VerText);
    q.paramByName(QStringLiteral("UPDATE_LOCK")).setInt(d.UpdateLock);
    q.paramByName(QStringLiteral("READ_ONLY")).setInt(d.ReadOnly);
}

// Strips ASCII spaces and full-width spaces (U+3000) from both ends; tabs and blanks inside the
// text stay. A text of blanks alone becomes empty, which is what the path check of
// UpdateDataListRecord relies on.
QString trimBlanks(const QString &AText)
{
    QString t = AText;
    while (!t.isEmpty() && (t.front() == QLatin1Char(' ') || t.front() == QChar(0x3000)))
        t.remove(0, 1);
    while (!t.isEmpty() && (t.back() == QLatin1Char(' ') || t.back() == QChar(0x3000)))
        t.chop(1);
    return t;
}

} // namespace

// Refills FAllSentakuListRec with the rows of the own group, counting them first. The answer is
// that count, not the size of the list; fnJyusinRestore gives up a cloud receive when it is 0. A
// database error is reported and raised again, and may leave the list empty or partly filled.
int TDataTusinCore::fnReadDataList()
{
    try {
        fb::OwnTransaction tx(FDM.IBTransactionDEF);
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        q.setSql(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST") + QStringLiteral("\nWHERE (GROUPID=:GROUPID)"));
        q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
        q.open();
        const int count = q.fieldByName(QStringLiteral("RECCNT")).asInt();
        q.close();
        FAllSentakuListRec.clear();
        FAllSentakuListRec.reserve(count);
        QString order = QStringLiteral("ORDER BY REC");
        // Descending order needs both FSortRow 0 and a nonzero FSortType. The initial values, -1
        // and 0, give ascending REC.
        if (FSortRow == 0 && FSortType != 0)
            order = QStringLiteral("ORDER BY REC DESC");
        q.setSql(QStringLiteral("SELECT REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,"
                                "DATALOCK,KYOYULOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT FROM DATALIST") +
                 QStringLiteral("\nWHERE (GROUPID=:GROUPID)") + QLatin1Char('\n') + order);
        q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
        // The count also caps the loop: had it been 5 and a sixth row turned up by now, that row
        // would be left out.
        for (q.open(); !q.eof() && FAllSentakuListRec.size() < count; q.next()) {
            TDataSentakuRec e;
            TDataListRec &d = e.Data;
            d.Rec = q.fieldByName(QStringLiteral("REC")).asInt();
            d.Group = SystemDef.GROUPID;
            d.DataListName = q.fieldByName(QStringLiteral("ENTTEXT")).asString();
            d.Shougou = q.fieldByName(QStringLiteral("SHOUGOU")).asString();
            d.Nendo = q.fieldByName(QStringLiteral("NENDO")).asInt();
            d.Kishu = q.fieldByName(QStringLiteral("KISHU")).asDateTime();
            d.Kimatu = q.fieldByName(QStringLiteral("KIMATU")).asDateTime();
            // Display text of the period, for example "2024/04/01 ～ 2025/03/31".
            d.Kikan = QStringLiteral("%1 ～ %2")
                          .arg(d.Kishu.toDate().toString(QStringLiteral("yyyy/MM/dd")),
                               d.Kimatu.toDate().toString(QStringLiteral("yyyy/MM/dd")));
            d.NetDrive = q.fieldByName(QStringLiteral("NETDRIVE")).asInt();
            d.DataPath = q.fieldByName(QStringLiteral("PASNAME")).asString().replace(QLatin1Char('/'), QLatin1Char('\\'));
            d.Tanto = q.fieldByName(QStringLiteral("TANTOU")).asInt();
            d.DataKbn = q.fieldByName(QStringLiteral("DATATYPE")).asInt();
            d.CodeKbn = q.fieldByName(QStringLiteral("CODETYPE")).asInt();
            d.DataLock = q.fieldByName(QStringLiteral("DATALOCK")).asInt();
            d.KyoyuLock = q.fieldByName(QStringLiteral("KYOYULOCK")).asInt();
            d.VerMajor = q.fieldByName(QStringLiteral("VER_MAJOR")).asInt();
            d.VerMinor = q.fieldByName(QStringLiteral("VER_MINOR1")).asInt();
            d.VerRevision = q.fieldByName(QStringLiteral("VER_MINOR2")).asInt();
            d.VerText = q.fieldByName(QStringLiteral("VER_TEXT")).asString();
            FAllSentakuListRec.append(e);
        }
        q.close();
        tx.commit();
        return count;
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TDataSentakuBox.GetDataListRecord"), QString());
        throw;
    }
}

// Writes one list entry back to its table row. The application type and gassanKb decide which
// table is meant and how the row is found. Errors are rolled back and raised again, but a branch
// row that can't be found only shows a message and returns normally. AIndex must be a valid index
// of the list.
void TDataTusinCore::UpdateDataListRecord(int AIndex)
{
    const TDataListRec &d = FAllSentakuListRec.at(AIndex).Data;
    const QString folder = trimBlanks(d.DataPath);
    if (folder.isEmpty())
        throw EDataListPathError();
    fb::OwnTransaction tx(FDM.IBTransactionDEF);
    try {
        fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
        // Outside vqatSA the row is found by its whole path, and the process's own folder, not the
        // entry's, decides between DATALIST and DATALIST_EX.
        if (AppType != vqatSA) {
            const QString own = IsCloud() ? HIBPATHDAT : SystemDef.IBPATHDAT;
            const bool partner = MervaDataFlg == 1 || MervaDataFlg == 2;
            // Position 2 skips the drive, such as "C:". The lengths 19 and 18 are exactly those of
            // the compared texts, so they must change together with them. The comparison is
            // case-sensitive.
            const bool main = partner ? own.mid(2, 19) == QLatin1String("\\brevionzaimu2\\DATA")
                                      : own.mid(2, 18) == QLatin1String("\\ZOVIZAVIDIV2\\DATA");
            q.setSql((main ? QStringLiteral("UPDATE DATALIST") : QStringLiteral("UPDATE DATALIST_EX")) +
                     QLatin1Char('\n') + SetLines + QStringLiteral("\nWHERE (PASNAME=:PASNAME) AND (GROUPID=:GROUPID)"));
            bindSet(q, d);
            q.paramByName(QStringLiteral("PASNAME")).setString(d.DataPath);
            q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
            q.execute();
        } else if (gassanKb != QLatin1String("10")) {
            // The last four characters of the folder are the row number: "...\0012" gives REC 12.
            // Text that isn't a number gives 0.
            q.setSql(QStringLiteral("UPDATE DATALIST") + QLatin1Char('\n') + SetLines +
                     QStringLiteral("\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
            bindSet(q, d);
            // Every group numbers its rows alike: only the own group's row.
            q.paramByName(QStringLiteral("REC")).setInt(folder.right(4).toInt());
            q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
            q.execute();
        } else {
            // A branch folder: "...\0012\03" or "...\0012\103".
            QString branch;
            int rec = 0;
            const qsizetype n = folder.size();
            // Traced on "\0012\03", n is 8: the separator is at 5, the branch is "03", and the
            // four characters from 1 give rec 12. With "\0012\103", n is 9 and the second test
            // finds the same separator at 5, giving branch "103".
            if (n >= 7 && folder.at(n - 3) == QLatin1Char('\\')) {
                branch = folder.right(2);
                rec = folder.mid(n - 7, 4).toInt();
            } else if (n >= 8 && folder.at(n - 4) == QLatin1Char('\\')) {
                branch = folder.right(3);
                rec = folder.mid(n - 8, 4).toInt();
            } else {
                ShowMessageBox(QStringLiteral("C_DATALISTが更新出来ません。(1)"), MsgType::Error, MsgButtons::Yes);
                // Nothing has been written at this point; the commit just ends the transaction
                // before the early return.
                tx.commit();
                return;
            }
            // The branch row of exactly this folder within the own group: a
            // suffix match would take "103" for "03".
            q.setSql(QStringLiteral("SELECT ROWNO,PASNAME FROM CHILD_DATALIST") +
                     QStringLiteral("\nWHERE (REC=:REC) and (GROUPID=:GROUPID)\nORDER BY ROWNO"));
            q.paramByName(QStringLiteral("REC")).setInt(rec);
            q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
            // Stays -1 when no row matches, which the check after the loop turns into the second
            // message.
            int rowNo = -1;
            for (q.open(); !q.eof(); q.next()) {
                const QString path =
                    q.fieldByName(QStringLiteral("PASNAME")).asString().replace(QLatin1Char('/'), QLatin1Char('\\'));
                // Only the last folder name is compared, since REC already fixed the parent. The
                // slashes were turned round above because the split knows backslashes alone. If
                // several rows match, the lowest ROWNO wins.
                if (path.section(QLatin1Char('\\'), -1) == branch) {
                    rowNo = q.fieldByName(QStringLiteral("ROWNO")).asInt();
                    break;
                }
            }
            q.close();
            if (rowNo < 0) {
                ShowMessageBox(QStringLiteral("C_DATALISTが更新出来ません。(2)"), MsgType::Error, MsgButtons::Yes);
                tx.commit();
                return;
            }
            // The row is addressed by the ROWNO just found rather than by its path, as the stored
            // path may be spelled with slashes.
            q.setSql(QStringLiteral("UPDATE CHILD_DATALIST") + QLatin1Char('\n') + SetLines +
                     QStringLiteral("\nWHERE (REC=:REC) and (ROWNO=:ROWNO) and (GROUPID=:GROUPID)"));
            bindSet(q, d);
            q.paramByName(QStringLiteral("REC")).setInt(rec);
            q.paramByName(QStringLiteral("ROWNO")).setInt(rowNo);
            q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
            q.execute();
        }
        tx.commit();
    } catch (const fb::Error &e) {
        tx.rollback();
        IBErrorProc(e, QStringLiteral("TDataSentakuBox.UpdateDataListRecord"), QString());
        throw;
    } catch (...) {
        // Covers errors that aren't fb::Error, so that no way out by exception leaves the
        // transaction open.
        tx.rollback();
        throw;
    }
}
