/*
 * Loads the departments of the open data set, with optional groups and a top entry, into two lists
 * that run in step: records and display texts. Both public reads go through run, which handles the
 * transaction, and read, which appends each entry through add. The options must be set before a
 * read, since they shape its statements and texts. The getters answer from memory and are bounded
 * by FItemCount, which becomes positive only after a complete read. The remaining methods write or
 * read group and department rows directly and leave the loaded list as it is.
 */
#include "database/BumonList.h"

#include "database/DataModule.h"
#include "database/QueryFactory.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/rtl/TextLines.h"

#include <exception>

namespace {

// A filter text encloses each column in double quotes, so a double quote inside a name would end
// its column early. The argument is a copy; the caller's text stays unchanged.
QString noQuotes(QString AText)
{
    return AText.replace(u'"', u'\'');
}

// A code made up of blanks counts as not given.
bool given(const QString &AText)
{
    return !AText.trimmed().isEmpty();
}

} // namespace

TBumonList::TBumonList() : TBumonList(CurrentDataModule()) {}

// Only addresses are kept, so the data module must outlive the list.
TBumonList::TBumonList(TDM &ADM) : FDatabase(&ADM.IBDatabaseDAT), FTransaction(&ADM.IBTransactionDAT) {}

void TBumonList::SetTransaction(fb::Transaction &AIBTransaction)
{
    FTransaction = &AIBTransaction;
    // Queries are built from the pair FDatabase and FTransaction, so the transaction's own
    // database is taken along. A transaction without one leaves the former database in place.
    if (AIBTransaction.database())
        FDatabase = AIBTransaction.database();
}

void TBumonList::SetRemoveGenka(bool AValue)
{
    // The data type is tested at the time of the call, so AccInf must already describe the open
    // data set; otherwise a true value is stored as false and departments 80 to 99 stay in the
    // list.
    FRemoveGenka = AValue && AccInf.ZaimuDataType == vqztJorvaKesh;
}

// Drops the results and the facility code; the options stay set for the next read.
void TBumonList::Clear()
{
    FItems.clear();
    FItemString.clear();
    FItemCount = 0;
    FSCODE.clear();
}

void TBumonList::Execute(const QString &ASCODE)
{
    run(ASCODE, false);
}

void TBumonList::Execute2(const QString &ASCODE)
{
    run(ASCODE, true);
}

void TBumonList::run(const QString &ASCODE, bool AOfFacility)
{
    Clear();
    FSCODE = ASCODE;
    // Remembered before the start, because afterwards inTransaction no longer tells whose
    // transaction it is.
    const bool started = !FTransaction->inTransaction();
    try {
        if (started)
            FTransaction->start();
        read(ASCODE, AOfFacility);
        // Set only once read has returned. If it raises, the getters keep answering as for an
        // empty list, even if some rows were already added.
        FItemCount = int(FItemString.size());
        if (started)
            FTransaction->commit();
    } catch (const std::exception &e) {
        FItemCount = 0;
        if (started) {
            ReportError(e, QStringLiteral("TBumonList.Execute"), QStringLiteral("部門リストの取得に失敗しました。"), true);
            fb::endQuietly(*FTransaction);
        }
        // Raised again for the caller, whose own transaction, if one was open, has not been
        // touched here.
        throw;
    }
}

QString TBumonList::exclusionList() const
{
    // The blank entry keeps the list from ever being empty, as NOT IN() without a value is no
    // valid SQL. With both options set the result is ' ','00','80' and so on up to '99'.
    QString list = QStringLiteral("' '");
    if (FRemoveCommon)
        list += QStringLiteral(",'00'");
    if (FRemoveGenka)
        list += QStringLiteral(",'80','81','82','83','84','85','86','87','88','89'"
                               ",'90','91','92','93','94','95','96','97','98','99'");
    return list;
}

// The one place where the lists grow, so an index means the same entry in both. The text form is
// chosen now; changing FUseFilterCombo later has no effect until the next read.
void TBumonList::add(const TBumonListRec &ARec, const QString &APlain, const QString &AFilter)
{
    FItems.push_back(ARec);
    FItemString << (FUseFilterCombo ? AFilter : APlain);
}

// Appends in display order: top entry, groups, departments. The extra-field pass comes last
// because it fills records that must already be there.
void TBumonList::read(const QString &ASCODE, bool AOfFacility)
{
    fb::Query q(*FDatabase, *FTransaction);
    if (!FZentai) {
        q.setSql(QStringLiteral("SELECT BUMEX FROM SISETUMST\n"
                                "WHERE SCODE=:SCODE"));
        q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
        // Stays 0 when the facility has no row, so an unknown facility is treated like one that
        // keeps no departments: the list stays empty, without even the top entry.
        int bumex = 0;
        for (q.open(); !q.eof(); q.next())
            bumex = q.fieldByName(QStringLiteral("BUMEX")).asInt();
        q.close();
        if (bumex == 0)
            return;
    }
    if (!FTopItem.isEmpty()) {
        TBumonListRec top;
        top.NAME = FTopItem;
        // The filter form has three quoted columns separated by tabs. The middle one is filled for
        // groups only: group G1 named Sales gives "(G1)", "G1", "Sales", while department 10 named
        // Sales gives "10", "", "Sales".
        add(top, FTopItem, QStringLiteral("\"%1\"\t\"\"\t\"\"").arg(noQuotes(FTopItem)));
    }
    if (FGroupAdd) {
        if (AOfFacility) {
            // The joins yield one row for each department a group shares with the facility;
            // DISTINCT reduces them to one entry per group.
            q.setSql(QStringLiteral("SELECT DISTINCT GM.GCODE,GM.GNAME FROM GROUPMST GM\n"
                                    "INNER JOIN GROUPLIST GL ON (GL.GCODE=GM.GCODE)\n"
                                    "INNER JOIN SISETUBUM SB ON (SB.BCODE=GL.BCODE)\n"
                                    "WHERE SB.SCODE=:SCODE\n"
                                    "ORDER BY GM.GCODE"));
            q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
        } else {
            q.setSql(QStringLiteral("SELECT GCODE,GNAME FROM GROUPMST\n"
                                    "WHERE GCODE NOT LIKE '^%'\n"
                                    "ORDER BY GCODE"));
        }
        for (q.open(); !q.eof(); q.next()) {
            TBumonListRec rec;
            rec.CODE = q.field(0).asString();
            rec.NAME = q.field(1).asString();
            // Must be set, as a record is a department by default. The type tells a group from a
            // department of the same code, which GetListIndex relies on.
            rec.BType = 0;
            // Giving both values in one arg call fills the places in a single pass, so a "%2" that
            // happens to stand in a code is not replaced.
            add(rec, QStringLiteral("(%1):%2").arg(rec.CODE, rec.NAME),
                QStringLiteral("\"(%1)\"\t\"%1\"\t\"%2\"").arg(rec.CODE, noQuotes(rec.NAME)));
        }
        q.close();
    }
    if (AOfFacility) {
        // The inner join leaves out assignments whose department has no row in BUMONMST.
        q.setSql(QStringLiteral("SELECT S.BCODE,B.BNAME FROM SISETUBUM S\n"
                                "INNER JOIN BUMONMST B ON (B.BCODE=S.BCODE)\n"
                                "WHERE (S.SCODE=:SCODE)\n"
                                "AND   (B.BCODE NOT IN(") +
                 exclusionList() + QStringLiteral("))\nORDER BY S.BCODE"));
        q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
    } else {
        // Here the facility plays no part: every department that is not excluded is listed, in
        // code order.
        q.setSql(QStringLiteral("SELECT BCODE,BNAME FROM BUMONMST\n"
                                "WHERE BCODE NOT IN(") +
                 exclusionList() + QStringLiteral(")\nORDER BY BCODE"));
    }
    for (q.open(); !q.eof(); q.next()) {
        TBumonListRec rec;
        rec.CODE = q.field(0).asString();
        rec.NAME = q.field(1).asString();
        add(rec, QStringLiteral("%1:%2").arg(rec.CODE, rec.NAME),
            QStringLiteral("\"%1\"\t\"\"\t\"%2\"").arg(rec.CODE, noQuotes(rec.NAME)));
    }
    q.close();

    if (FExFieldSansyoFlg) {
        // A group item, whose code is no department code, uses the rows up.
        q.setSql(QStringLiteral("SELECT BCODE,XSTR FROM BUMONMST\n"
                                "ORDER BY BCODE"));
        // A merge of two sequences sorted by BCODE: the rows only move forward, so the departments
        // must have been read in the same order.
        q.open();
        for (TBumonListRec &item : FItems) {
            // The top entry has no code; searching for it would run the query to its end and leave
            // nothing for the departments.
            if (item.CODE.isEmpty())
                continue;
            // Stops on the matching row and stays there. With items 10 and 30 and rows 10, 20, 30,
            // the second item passes over 20 and takes the text of 30.
            while (!q.eof() && q.fieldByName(QStringLiteral("BCODE")).asString() != item.CODE)
                q.next();
            // No rows remain, so the remaining items keep an empty extra field.
            if (q.eof())
                break;
            item.ExField = q.fieldByName(QStringLiteral("XSTR")).asString();
        }
        q.close();
    }
}

QString TBumonList::ItemStrings() const
{
    return textlines::join(FItemString);
}

QString TBumonList::ItemGetter(int AIndex) const
{
    return inRange(AIndex) && AIndex < FItemString.size() ? FItemString.at(AIndex) : QString();
}
QString TBumonList::ItemGetterCode(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].CODE : QString(); }
QString TBumonList::ItemGetterName(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].NAME : QString(); }
QString TBumonList::ItemGetterExField(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].ExField : QString(); }
QString TBumonList::ItemGetterKensakuKey(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].KensakuKey : QString(); }
int TBumonList::ItemGetterType(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].BType : -1; }

// Type and code must both match, since a group may bear a department's code. The -1 for no match
// can be passed to the getters, which treat it as outside the list.
int TBumonList::GetListIndex(const QString &ABCODE, int ABumonType) const
{
    const QString code = ABCODE.trimmed();
    for (int i = 0; i < int(FItems.size()); ++i)
        if (FItems[i].CODE == code && FItems[i].BType == ABumonType)
            return i;
    return -1;
}

// Changes the database only; the ExField of a loaded item keeps its old text until the next read.
// Errors are not caught here and reach the caller.
void TBumonList::UpdateExField(const QString &ABCODE, const QString &AExField)
{
    fb::OwnTransaction own(*FTransaction);
    fb::Query q(*FDatabase, *FTransaction);
    q.setSql(QStringLiteral("UPDATE BUMONMST SET XSTR=:XSTR\n"
                            "WHERE BCODE=:BCODE"));
    q.paramByName(QStringLiteral("XSTR")).setString(AExField);
    q.paramByName(QStringLiteral("BCODE")).setString(ABCODE);
    q.execute();
    own.commit();
}

bool TBumonList::InsertTempBumonGroup(const QString &AGCODE, const QString &ABumonList)
{
    // The inner try needs the guard in scope to roll it back; the outer one catches a failure to
    // start the guard or to roll it back, so that nothing is raised.
    try {
        fb::OwnTransaction own(*FTransaction);
        try {
            fb::Query q(*FDatabase, *FTransaction);
            q.setSql(QStringLiteral("DELETE FROM GROUPMST\n"
                                    "WHERE GCODE=:GCODE"));
            q.paramByName(QStringLiteral("GCODE")).setString(AGCODE);
            q.execute();
            q.setSql(QStringLiteral("INSERT INTO GROUPMST(GCODE,GNAME)\n"
                                    "VALUES(:GCODE,:GNAME)"));
            q.paramByName(QStringLiteral("GCODE")).setString(AGCODE);
            q.paramByName(QStringLiteral("GNAME")).setString(QStringLiteral("部門比較ワーク"));
            q.execute();
            q.setSql(QStringLiteral("INSERT INTO GROUPLIST(GCODE,BCODE)\n"
                                    "VALUES(:GCODE,:BCODE)"));
            // One INSERT is set up and run again for each line with new values. A single failing
            // line makes the whole call answer false.
            for (const QString &line : textlines::split(ABumonList)) {
                // Blank lines, such as one after a final line break, must not become members.
                if (line.trimmed().isEmpty())
                    continue;
                q.paramByName(QStringLiteral("GCODE")).setString(AGCODE);
                q.paramByName(QStringLiteral("BCODE")).setString(line);
                q.execute();
            }
            own.commit();
        } catch (const std::exception &) {
            // No half-built group: what this call started is undone.
            own.rollback();
            return false;
        }
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

// Also answers true when there is no such group, since deleting no rows is not an error.
bool TBumonList::DeleteTempBumonGroup(const QString &AGCODE)
{
    try {
        fb::OwnTransaction own(*FTransaction);
        fb::Query q(*FDatabase, *FTransaction);
        q.setSql(QStringLiteral("DELETE FROM GROUPMST\n"
                                "WHERE GCODE=:GCODE"));
        q.paramByName(QStringLiteral("GCODE")).setString(AGCODE);
        q.execute();
        own.commit();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Departments 10 and 20 give "10\r20\r". Errors are swallowed and the codes gathered so far
// returned, so an empty text can mean a group without members or a failed read.
QString TBumonList::GetBumonKosei(const QString &AGCODE)
{
    QString result;
    try {
        fb::readInOwn(*FTransaction, [&] {
            fb::Query q(*FDatabase, *FTransaction);
            q.setSql(QStringLiteral("SELECT BCODE FROM GROUPLIST\n"
                                    "WHERE GCODE=:GCODE"));
            q.paramByName(QStringLiteral("GCODE")).setString(AGCODE);
            for (q.open(); !q.eof(); q.next())
                result += q.fieldByName(QStringLiteral("BCODE")).asString() + QLatin1Char('\r');
            q.close();
        });
    } catch (const std::exception &) {
    }
    return result;
}

// Everything but 0 and 1 counts as a department, including the -1 that ItemGetterType gives
// outside the list.
int TBumonList::BumonTypeChosei(int ABumonType)
{
    return ABumonType == 0 || ABumonType == 1 ? ABumonType : 1;
}

// Adjusts a list type to the facility and department given. With a department it becomes 4 for a
// group or 3 for a department when SITEN_KANRI is 0, or is 1 and ASCODE is given. If SITEN_KANRI
// is 1 and both ASCODE and the list's own facility are blank, it becomes 6 or 0. In other cases
// the type passes through unchanged.
int TBumonList::BLTypeChosei(int ABLType, const QString &ASCODE, const QString &ABCODE, int ABumonType) const
{
    const int t = BumonTypeChosei(ABumonType);
    if (AccInf.DATATYPE == 3 && ABLType == 1)
        return ABLType;
    if (AccInf.SITEN_KANRI == 0 || (AccInf.SITEN_KANRI == 1 && given(ASCODE))) {
        if (given(ABCODE))
            return t == 0 ? 4 : 3;
        return ABLType;
    }
    // FSCODE comes from the last read, so the answer here depends on how the list was last filled.
    if (AccInf.SITEN_KANRI == 1 && !given(FSCODE) && given(ABCODE))
        return t == 0 ? 6 : 0;
    return ABLType;
}

// Without department management no list type qualifies; type 1 does so only for vqztJorvaKesh
// data.
bool TBumonList::IsBumonListSakusei(int ABLType)
{
    if (AccInf.BUMON_KANRI == 0)
        return false;
    if (AccInf.ZaimuDataType == vqztJorvaKesh)
        return ABLType == 0 || ABLType == 1 || ABLType == 2;
    return ABLType == 0 || ABLType == 2;
}
