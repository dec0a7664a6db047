/*
 * Loads accounts or sub-accounts into memory and answers index and code lookups from there. The
 * filters, top item and display format have to be set before Execute, because the private read()
 * consults them only while it builds the SQL and the texts. read() fills two parallel lists,
 * records and display texts, and Execute publishes the count only after the read has succeeded.
 * The index getters check that count, while the code searches walk the records themselves.
 * IsHojoBumon and the UpdateExField methods go to the database instead and leave the loaded items
 * untouched.
 */
#include "database/KamokuList.h"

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

// Builds one tab-separated row of quoted columns. Double quotes inside the reading or the name
// become apostrophes, since they would otherwise end the column early: code 101 with name A"B
// gives "101", the reading and "A'B". ACode goes in unchanged. The three-argument arg() fills all
// places in one pass, so a name that contains %1 is not expanded again.
QString filterText(const QString &ACode, const QString &AKana, const QString &AName)
{
    QString kana = AKana;
    QString name = AName;
    kana.replace(u'"', u'\'');
    name.replace(u'"', u'\'');
    return QStringLiteral("\"%1\"\t\"%2\"\t\"%3\"").arg(ACode, kana, name);
}

// Reads in the transaction, started and committed only when it was not
// active; an error is reported only then, and raised again in every case.
template <class Body>
void readList(fb::Transaction &ATr, const QString &AContext, const QString &AMsg, Body &&ABody)
{
    // Taken before start(), because afterwards inTransaction() could no longer tell an own
    // transaction from the caller's.
    const bool started = !ATr.inTransaction();
    try {
        if (started)
            ATr.start();
        ABody();
        if (started)
            ATr.commit();
    } catch (const std::exception &e) {
        // In a caller's transaction nothing is reported or ended here; the caller gets the
        // exception and decides about its own work. A failure of start() itself also lands here
        // and counts as started.
        if (started) {
            ReportError(e, AContext, AMsg, true);
            fb::endQuietly(ATr);
        }
        throw;
    }
}

// Writes in the transaction, started and committed only when it was not
// active; errors reach the caller.
template <class Body>
void writeOwn(fb::Transaction &ATr, Body &&ABody)
{
    fb::OwnTransaction own(ATr);
    ABody();
    // Reached only when the body returned normally; an exception from the statement leaves before
    // the commit.
    own.commit();
}

// Walks the extra-field rows with the items in list order: each item with a
// code takes the XSTR of the next row of that code, staying on that row.
template <class Item>
void attachExFields(fb::Query &q, std::vector<Item> &AItems, const QString &ACodeField)
{
    // A merge in one forward pass, so the rows must come in the same order as the items. With
    // items 1 and 3 and rows 1, 2, 3, item 1 takes the first row, row 2 is skipped, and item 3
    // takes the third. Changing the ORDER BY of only one of the two statements breaks the match.
    q.open();
    for (Item &item : AItems) {
        // The top item has no code and no row; searching for it would use up all the rows before
        // the first real item.
        if (item.CODE.isEmpty())
            continue;
        // The row is tested before moving on, so consecutive items with the same code all get the
        // same text.
        while (!q.eof() && q.fieldByName(ACodeField).asString() != item.CODE)
            q.next();
        // No rows are left, so the remaining items keep their empty ExField.
        if (q.eof())
            break;
        item.ExField = q.fieldByName(QStringLiteral("XSTR")).asString();
    }
    q.close();
}

} // namespace

// ---------------------------------------------------------------- accounts

TKamokuList::TKamokuList() : TKamokuList(CurrentDataModule()) {}

// Only the addresses are kept, so the data module has to outlive the list.
TKamokuList::TKamokuList(TDM &ADM) : FDatabase(&ADM.IBDatabaseDAT), FTransaction(&ADM.IBTransactionDAT) {}

void TKamokuList::SetTransaction(fb::Transaction &AIBTransaction)
{
    FTransaction = &AIBTransaction;
    // The queries need a database and a transaction that belong together; a transaction without a
    // database leaves the previous database in place.
    if (AIBTransaction.database())
        FDatabase = AIBTransaction.database();
}

void TKamokuList::Clear()
{
    FItems.clear();
    FItemString.clear();
    FItemCount = 0;
    FSCODE.clear();
}

void TKamokuList::Execute(const QString &ASCODE)
{
    // Clearing first sets the count to 0, so after a failed read the index getters find no item in
    // range.
    Clear();
    FSCODE = ASCODE;
    readList(*FTransaction, QStringLiteral("TKamokuList.Execute"), QStringLiteral("科目リストの取得に失敗しました。"),
             [&] { read(ASCODE); });
    // Counts the top item too, so with a top item set the first account has index 1.
    FItemCount = int(FItemString.size());
}

void TKamokuList::read(const QString &ASCODE)
{
    QStringList conditions;
    if (FSelectBP == QStringLiteral("B")) {
        conditions << QStringLiteral("BPFLG='B'");
    } else if (FSelectBP == QStringLiteral("P")) {
        conditions << QStringLiteral("BPFLG='P'");
        // Has to happen before the exclusion placeholders are numbered below, so that text and
        // binding see the same list. The contains() check keeps repeated reads from adding the
        // account twice.
        if (!AccInf.SHOKUTI.isEmpty() && !FKinsiKamoku.contains(AccInf.SHOKUTI))
            FKinsiKamoku << AccInf.SHOKUTI;
    }
    QStringList groups;
    // Placeholders are numbered by list position and bound by the same numbers further down. Two
    // groups give (GROUPM0=:GROUPM0_0) OR(GROUPM0=:GROUPM0_1), which is put in brackets as one
    // condition when the WHERE clause is assembled.
    for (int i = 0; i < FSelectGroups.size(); ++i)
        groups << QStringLiteral("(GROUPM0=:GROUPM0_%1)").arg(i);
    if (!groups.isEmpty())
        conditions << groups.join(QStringLiteral(" OR"));
    QStringList excluded;
    for (int i = 0; i < FKinsiKamoku.size(); ++i)
        excluded << QStringLiteral("(KCODE<>:KCODE_%1)").arg(i);
    if (!excluded.isEmpty())
        conditions << excluded.join(QStringLiteral(" AND"));

    QString where;
    // With a facility, SCODE already opens the WHERE clause and each condition follows with AND.
    // Without one, the first condition has to bring the WHERE itself, and with no conditions the
    // clause stays empty.
    if (!ASCODE.isEmpty()) {
        where = QStringLiteral("WHERE (SCODE=:SCODE)\n");
        for (const QString &c : conditions)
            where += QStringLiteral("AND (%1)\n").arg(c);
    } else {
        for (int i = 0; i < conditions.size(); ++i)
            where += QStringLiteral("%1 (%2)\n").arg(i == 0 ? QStringLiteral("WHERE") : QStringLiteral("AND"), conditions.at(i));
    }

    // Goes into both lists before the rows, so that one index means the same entry in each. Its
    // codes stay empty, and in filter-combo form its text stands in the first column.
    if (!FTopItem.isEmpty()) {
        TKamokuListRec top;
        top.NAME = FTopItem;
        FItems.push_back(top);
        FItemString << (FUseFilterCombo ? filterText(FTopItem, QString(), QString()) : FTopItem);
    }

    fb::Query q(*FDatabase, *FTransaction);
    // DISTINCT is needed because the view also carries sub-account columns, so one account can
    // come from several rows. The sort order is the one the extra-field pass relies on.
    q.setSql(QStringLiteral("SELECT DISTINCT GROUPM0,KCODE,USERCODE,KNAME,BPFLG,KKANA,KTAX_LCODE,KTAX_RCODE,KZEIRITUKBN FROM KAMOKU_VIEW2\n") +
             where + QStringLiteral("ORDER BY GROUPM0,USERCODE"));
    // Bound under the same test that put :SCODE into the text; the two must change together.
    if (!ASCODE.isEmpty())
        q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
    for (int i = 0; i < FSelectGroups.size(); ++i)
        q.paramByName(QStringLiteral("GROUPM0_%1").arg(i)).setString(FSelectGroups.at(i));
    for (int i = 0; i < FKinsiKamoku.size(); ++i)
        q.paramByName(QStringLiteral("KCODE_%1").arg(i)).setString(FKinsiKamoku.at(i));
    for (q.open(); !q.eof(); q.next()) {
        TKamokuListRec rec;
        rec.GCODE = q.fieldByName(QStringLiteral("GROUPM0")).asString();
        rec.CODE = q.fieldByName(QStringLiteral("KCODE")).asString();
        rec.USERCODE = q.fieldByName(QStringLiteral("USERCODE")).asString();
        rec.NAME = q.fieldByName(QStringLiteral("KNAME")).asString();
        rec.BPFLG = q.fieldByName(QStringLiteral("BPFLG")).asString();
        rec.KANA = q.fieldByName(QStringLiteral("KKANA")).asString();
        rec.LTCODE = q.fieldByName(QStringLiteral("KTAX_LCODE")).asInt();
        rec.RTCODE = q.fieldByName(QStringLiteral("KTAX_RCODE")).asInt();
        rec.ZeirituKbn = q.fieldByName(QStringLiteral("KZEIRITUKBN")).asInt();
        FItems.push_back(rec);
        FItemString << (FUseFilterCombo ? filterText(rec.USERCODE, rec.KANA, rec.NAME)
                                        : QStringLiteral("%1:%2").arg(rec.USERCODE, rec.NAME));
    }
    q.close();

    if (FExFieldSansyoFlg) {
        fb::Query ex(*FDatabase, *FTransaction);
        // Reads the account master without the list's filters; rows of accounts that are not
        // listed are passed over by the merge. The ORDER BY must stay equal to that of the list
        // query.
        ex.setSql(QStringLiteral("SELECT GROUPM0,KCODE,USERCODE,XSTR FROM KAMOKUMST\n"
                                 "ORDER BY GROUPM0,USERCODE"));
        attachExFields(ex, FItems, QStringLiteral("KCODE"));
    }
}

QString TKamokuList::ItemStrings() const
{
    return textlines::join(FItemString);
}

QString TKamokuList::ItemGetter(int AIndex) const
{
    // The second test covers the text list, which is a separate container from the records that
    // inRange() checks.
    return inRange(AIndex) && AIndex < FItemString.size() ? FItemString.at(AIndex) : QString();
}
QString TKamokuList::ItemGetterGCode(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].GCODE : QString(); }
QString TKamokuList::ItemGetterCode(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].CODE : QString(); }
QString TKamokuList::ItemGetterUserCode(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].USERCODE : QString(); }
QString TKamokuList::ItemGetterName(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].NAME : QString(); }
QString TKamokuList::ItemGetterBPFlg(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].BPFLG : QString(); }
QString TKamokuList::ItemGetterExField(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].ExField : QString(); }
QString TKamokuList::ItemGetterKensakuKey(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].KensakuKey : QString(); }
int TKamokuList::ItemGetterLTCODE(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].LTCODE : 910; }
int TKamokuList::ItemGetterRTCODE(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].RTCODE : 910; }
int TKamokuList::ItemGetterZeirituKbn(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].ZeirituKbn : 0; }

int TKamokuList::GetListIndex(const QString &AUSERCODE) const
{
    // The first match wins. An empty code finds the top item, if there is one, at index 0.
    for (int i = 0; i < int(FItems.size()); ++i)
        if (FItems[i].USERCODE == AUSERCODE)
            return i;
    return -1;
}

int TKamokuList::GetListIndex2(const QString &AKCODE) const
{
    for (int i = 0; i < int(FItems.size()); ++i)
        if (FItems[i].CODE == AKCODE)
            return i;
    return -1;
}

QString TKamokuList::KCODEtoUC_KCODE(const QString &AKCODE) const
{
    // Knows only the loaded items: an account removed by a filter gives an empty text, just like
    // an unknown one.
    const int i = GetListIndex2(AKCODE);
    return i >= 0 ? FItems[i].USERCODE : QString();
}

QString TKamokuList::UC_KCODEtoKCODE(const QString &AUC_KCODE) const
{
    const int i = GetListIndex(AUC_KCODE);
    return i >= 0 ? FItems[i].CODE : QString();
}

void TKamokuList::UpdateExField(const QString &AUKCODE, const QString &AExField)
{
    writeOwn(*FTransaction, [&] {
        fb::Query q(*FDatabase, *FTransaction);
        // The condition names no facility, so every master row with this user code is changed. A
        // code without a row changes nothing and raises no error.
        q.setSql(QStringLiteral("UPDATE KAMOKUMST SET XSTR=:XSTR\n"
                                "WHERE USERCODE=:USERCODE"));
        q.paramByName(QStringLiteral("XSTR")).setString(AExField);
        q.paramByName(QStringLiteral("USERCODE")).setString(AUKCODE);
        q.execute();
    });
}

int TKamokuList::IsHojoBumon(const QString &AUC_KCODE)
{
    int result = 0;
    try {
        fb::readInOwn(*FTransaction, [&] {
            fb::Query q(*FDatabase, *FTransaction);
            // Asks the database rather than the loaded items, limited to the facility of the last
            // Execute; after Clear, or an Execute for every facility, it looks at all of them.
            q.setSql(QStringLiteral("SELECT SCODE,BCODE,KCODE,HCODE FROM KAMOKU_VIEW\n") +
                     (FSCODE.isEmpty() ? QStringLiteral("WHERE USERCODE=:USERCODE")
                                       : QStringLiteral("WHERE SCODE=:SCODE AND USERCODE=:USERCODE")));
            if (!FSCODE.isEmpty())
                q.paramByName(QStringLiteral("SCODE")).setString(FSCODE);
            q.paramByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
            // The bits gather over all rows: one row with only a sub-account and another with only
            // a department give 1 | 2 = 3. Codes are trimmed because a blank one means there is
            // none.
            for (q.open(); !q.eof(); q.next()) {
                if (!q.fieldByName(QStringLiteral("HCODE")).asString().trimmed().isEmpty())
                    result |= 1;
                if (!q.fieldByName(QStringLiteral("BCODE")).asString().trimmed().isEmpty())
                    result |= 2;
            }
            q.close();
        });
    } catch (const std::exception &) {
        // Bits already gathered before the error are dropped, so a partial answer is never
        // returned.
        return 0;
    }
    return result;
}

// ------------------------------------------------------------ sub-accounts

THojoList::THojoList() : THojoList(CurrentDataModule()) {}

THojoList::THojoList(TDM &ADM) : FDatabase(&ADM.IBDatabaseDAT), FTransaction(&ADM.IBTransactionDAT) {}

void THojoList::SetTransaction(fb::Transaction &AIBTransaction)
{
    FTransaction = &AIBTransaction;
    if (AIBTransaction.database())
        FDatabase = AIBTransaction.database();
}

void THojoList::Clear()
{
    FItems.clear();
    FItemString.clear();
    FItemCount = 0;
    FSCODE.clear();
    FUSERCODE.clear();
}

void THojoList::Execute(const QString &ASCODE, const QString &AUSERCODE)
{
    Clear();
    FSCODE = ASCODE;
    FUSERCODE = AUSERCODE;
    readList(*FTransaction, QStringLiteral("THojoList.Execute"), QStringLiteral("補助リストの取得に失敗しました。"),
             [&] { read(ASCODE, AUSERCODE); });
    FItemCount = int(FItemString.size());
}

void THojoList::read(const QString &ASCODE, const QString &AUSERCODE)
{
    if (!FTopItem.isEmpty()) {
        THojoListRec top;
        top.NAME = FTopItem;
        FItems.push_back(top);
        FItemString << (FUseFilterCombo ? filterText(FTopItem, QString(), QString()) : FTopItem);
    }
    fb::Query q(*FDatabase, *FTransaction);
    // The account is chosen by its user code, and HCODE<>' ' drops the rows that stand for the
    // account without a sub-account. A NULL code drops out as well, since the comparison is then
    // not true.
    q.setSql(QStringLiteral("SELECT DISTINCT HCODE,HNAME,HKANA,HTAX_LCODE,HTAX_RCODE,HZEIRITUKBN FROM KAMOKU_VIEW2\n") +
             (ASCODE.isEmpty() ? QStringLiteral("WHERE USERCODE=:USERCODE AND HCODE<>' ' \n")
                               : QStringLiteral("WHERE SCODE=:SCODE AND USERCODE=:USERCODE AND HCODE<>' ' \n")) +
             QStringLiteral("ORDER BY HCODE"));
    if (!ASCODE.isEmpty())
        q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
    q.paramByName(QStringLiteral("USERCODE")).setString(AUSERCODE);
    for (q.open(); !q.eof(); q.next()) {
        THojoListRec rec;
        rec.CODE = q.fieldByName(QStringLiteral("HCODE")).asString();
        rec.NAME = q.fieldByName(QStringLiteral("HNAME")).asString();
        rec.KANA = q.fieldByName(QStringLiteral("HKANA")).asString();
        rec.LTCODE = q.fieldByName(QStringLiteral("HTAX_LCODE")).asInt();
        rec.RTCODE = q.fieldByName(QStringLiteral("HTAX_RCODE")).asInt();
        rec.ZeirituKbn = q.fieldByName(QStringLiteral("HZEIRITUKBN")).asInt();
        FItems.push_back(rec);
        FItemString << (FUseFilterCombo ? filterText(rec.CODE, rec.KANA, rec.NAME)
                                        : QStringLiteral("%1:%2").arg(rec.CODE, rec.NAME));
    }
    q.close();
    if (FExFieldSansyoFlg) {
        fb::Query ex(*FDatabase, *FTransaction);
        // HOJOMST is keyed by the internal account code, so the join translates the user code.
        // HCODE order matches the list query, as the merge requires.
        ex.setSql(QStringLiteral("SELECT HM.HCODE,HM.XSTR FROM HOJOMST HM\n"
                                 "INNER JOIN KAMOKUMST KM ON(KM.KCODE=HM.KCODE)\n"
                                 "WHERE KM.USERCODE=:USERCODE AND HM.HCODE<>' ' \n"
                                 "ORDER BY HM.HCODE"));
        ex.paramByName(QStringLiteral("USERCODE")).setString(AUSERCODE);
        attachExFields(ex, FItems, QStringLiteral("HCODE"));
    }
}

QString THojoList::ItemStrings() const
{
    return textlines::join(FItemString);
}

QString THojoList::ItemGetter(int AIndex) const
{
    return inRange(AIndex) && AIndex < FItemString.size() ? FItemString.at(AIndex) : QString();
}
QString THojoList::ItemGetterCode(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].CODE : QString(); }
QString THojoList::ItemGetterName(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].NAME : QString(); }
QString THojoList::ItemGetterExField(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].ExField : QString(); }
QString THojoList::ItemGetterKensakuKey(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].KensakuKey : QString(); }
// Outside the range the answer equals the record's default, so a caller cannot tell a bad index
// from the top item by its tax code.
int THojoList::ItemGetterLTCODE(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].LTCODE : 910; }
int THojoList::ItemGetterRTCODE(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].RTCODE : 910; }
int THojoList::ItemGetterZeirituKbn(int AIndex) const { return inRange(AIndex) ? FItems[AIndex].ZeirituKbn : 0; }

int THojoList::GetListIndex(const QString &AHCODE) const
{
    // HCODE alone is enough here, because a list holds the sub-accounts of a single user code.
    for (int i = 0; i < int(FItems.size()); ++i)
        if (FItems[i].CODE == AHCODE)
            return i;
    return -1;
}

void THojoList::UpdateExField(const QString &AKCODE, const QString &AHCODE, const QString &AExField)
{
    writeOwn(*FTransaction, [&] {
        fb::Query q(*FDatabase, *FTransaction);
        // Takes the internal account code, unlike Execute and the account list's UpdateExField,
        // which take the user code. Both codes are needed, since a sub-account code identifies a
        // row only within its account.
        q.setSql(QStringLiteral("UPDATE HOJOMST SET XSTR=:XSTR\n"
                                "WHERE KCODE=:KCODE AND HCODE=:HCODE"));
        q.paramByName(QStringLiteral("XSTR")).setString(AExField);
        q.paramByName(QStringLiteral("KCODE")).setString(AKCODE);
        q.paramByName(QStringLiteral("HCODE")).setString(AHCODE);
        q.execute();
    });
}
