/*
 * Keeps the operator list of one group in memory, writes single operators with their facility
 * rights, and saves or restores the operator tables as a text file. Operator rows live in the
 * system database and rights rows in the data set, joined by a combined number, group * 10000 +
 * code. Reading and writing use transactions given by the caller or one that the list creates
 * itself; what a routine did not start it neither commits nor rolls back. Each writer reloads the
 * list before its commit. Facility rights are loaded separately, and only for an operator that is
 * already in the list.
 */
#include "database/UserList.h"

#include "database/DataModule.h"
#include "database/QueryFactory.h"
#include "foundation/GlobalRecords.h"
#include "foundation/FileReplace.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MojiBunkatu.h"
#include "foundation/TextCodePage.h"
#include "foundation/TextEncoding.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/rtl/TextLines.h"


#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

const QString MsgExecute = QStringLiteral("ユーザーリストの取得に失敗しました。");
const QString MsgInsert = QStringLiteral("ユーザーの追加に失敗しました。");
const QString MsgUpdate = QStringLiteral("ユーザーの更新に失敗しました。");
const QString MsgDelete = QStringLiteral("ユーザーの削除に失敗しました。");
const QString MsgSiyouSiten = QStringLiteral("使用支店情報の取得に失敗しました。");
const QString MsgOperatorsBackup = QStringLiteral("オペレータ情報の保存に失敗しました。");
const QString MsgOperatorsRestore = QStringLiteral("オペレータ情報の復元に失敗しました。");

const QString SelectColumns = QStringLiteral(
    "SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.PASWORD,O.DATAPAS,O.JIMUSHO,O.OKINIIRI,O.KANSA,"
    "O.MYNUMBER_ADM,O.SHONIN\n");
// The constants stand in for the two absent columns under the same names, so the loop in readList
// reads either result without a special case.
const QString SelectColumnsOld = QStringLiteral(
    "SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.PASWORD,O.DATAPAS,O.JIMUSHO,O.OKINIIRI,O.KANSA,"
    "0 AS MYNUMBER_ADM,0 AS SHONIN\n");
// The inner join leaves out an operator whose JOBLEVEL has no row in LEVELNAME. Codes below 10 are
// not listed either; backup and restore use the same lower limit.
const QString FromWhere = QStringLiteral("FROM OPERATOR O\n"
                                         "INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO)\n"
                                         "WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10)\n");

// The settings columns of a kind-4 line, fields 1 to 38 in order.
const QStringList UserSysDefColumns = {
    QStringLiteral("OPCODE"),        QStringLiteral("FontName"),     QStringLiteral("FontSize"),
    QStringLiteral("FontStyle"),     QStringLiteral("FontCharSet"),  QStringLiteral("ColHeaderColor"),
    QStringLiteral("ColHeaderGradColor1"), QStringLiteral("ColHeaderGradColor2"), QStringLiteral("ClientColor"),
    QStringLiteral("ClientColor1"),  QStringLiteral("ClientColor2"), QStringLiteral("TotalColor"),
    QStringLiteral("ActiveColor"),   QStringLiteral("NetColor1"),    QStringLiteral("NetColor2"),
    QStringLiteral("PLineColor1"),   QStringLiteral("PLineColor2"),  QStringLiteral("ShowHint"),
    QStringLiteral("DicSwitch"),     QStringLiteral("DicTekAuto"),   QStringLiteral("DicTorAuto"),
    QStringLiteral("DicUsednt"),     QStringLiteral("DicType"),      QStringLiteral("DicNum1"),
    QStringLiteral("DicSortType"),   QStringLiteral("ShowDataSentaku"), QStringLiteral("SwkLine"),
    QStringLiteral("KingakuPlus"),   QStringLiteral("ZeroPrint"),    QStringLiteral("SankakuPlus"),
    QStringLiteral("TEK_AUTOUP"),    QStringLiteral("TOR_AUTOUP"),   QStringLiteral("Reserve1"),
    QStringLiteral("Reserve2"),      QStringLiteral("Reserve3"),     QStringLiteral("Reserve4"),
    QStringLiteral("Reserve5"),      QStringLiteral("SSTR"),
};
// Field numbers count from the kind number, which is field 0. Field n therefore belongs to
// UserSysDefColumns.at(n - 1): FontName is field 2 at index 1, and SSTR is field 38 at index 37.
constexpr int FontNameField = 2;
constexpr int SstrField = 38;

// Doubles inner quotes and encloses the text, so that commas in it do not split the field: A"B,C
// becomes "A""B,C".
QString quoted(const QString &AText)
{
    QString text = AText;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Starts the transactions that are not active and ends only those.
class TxScope {
public:
    TxScope(fb::Transaction &A, fb::Transaction &B)
    {
        add(A);
        if (&B != &A)
            add(B);
    }
    // A scope left without commit() undoes what it started, also when an exception passes through.
    ~TxScope() { rollback(); }
    bool startedAny() const { return !m_started.isEmpty(); }
    void commit()
    {
        // The system database last: a failure on the data set leaves both to roll back.
        for (fb::Transaction *t : m_started)
            t->commit();
        // The emptied list keeps the destructor from rolling back what has just been committed.
        m_started.clear();
    }
    void commitQuietly()
    {
        for (fb::Transaction *t : m_started)
            fb::endQuietly(*t);
        m_started.clear();
    }
    void rollback()
    {
        for (fb::Transaction *t : m_started)
            fb::rollbackQuietly(*t);
        // Clearing makes a second call harmless: runWriter rolls back explicitly and the
        // destructor calls this again.
        m_started.clear();
    }

private:
    void add(fb::Transaction &t)
    {
        // A transaction that is already active belongs to the caller. It is not recorded, so
        // neither commit() nor rollback() touches it.
        if (!t.inTransaction()) {
            t.start();
            m_started.append(&t);
        }
    }
    QList<fb::Transaction *> m_started;
};

// Fields of one backup line, checked as they are taken.
class Fields {
public:
    explicit Fields(const QString &ALine)
    {
        TMojiBunkatu splitter;
        splitter.setDelimiter(QLatin1Char(','));
        splitter.Execute(ALine);
        for (int i = 0; i < splitter.ItemCount(); ++i)
            m_items.append(splitter.Item(i));
    }
    int count() const { return int(m_items.size()); }
    QString text(int AIndex) const
    {
        if (AIndex >= m_items.size())
            throw std::runtime_error(QStringLiteral("項目が足りません。(%1行目)").arg(m_line).toStdString());
        return m_items.at(AIndex);
    }
    // Blanks around the digits are accepted, but an empty field is an error and not 0.
    int number(int AIndex) const
    {
        bool ok = false;
        const int value = text(AIndex).trimmed().toInt(&ok);
        if (!ok)
            throw std::runtime_error(QStringLiteral("数値ではない項目があります。(%1行目)").arg(m_line).toStdString());
        return value;
    }
    // The lenient form for fields that may be absent or unreadable: both cases give no value, and
    // the caller chooses the default.
    std::optional<int> optionalNumber(int AIndex) const
    {
        if (AIndex >= m_items.size())
            return std::nullopt;
        bool ok = false;
        const int value = m_items.at(AIndex).trimmed().toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    }
    void setLine(int ALine) { m_line = ALine; }

private:
    QStringList m_items;
    int m_line = 0;
};

} // namespace

TUserList::TUserList() : TUserList(CurrentDataModule()) {}

TUserList::TUserList(TDM &ADM) : FDM(ADM) {}

TUserList::~TUserList() = default;

void TUserList::Clear()
{
    FUserListRec.clear();
    FItemString.clear();
    FItemCount = 0;
}

// ADBSpace selects the slot: 0 is the system database, -1 drops both given transactions and
// ignores the first argument, and any other value is the data set. Only the address is stored, so
// the transaction must outlive its use here or be removed with ResetTransaction.
void TUserList::SetTransaction(fb::Transaction &AIBTransaction, int ADBSpace)
{
    if (ADBSpace == -1)
        ResetTransaction();
    else if (ADBSpace == 0)
        FDefTransaction = &AIBTransaction;
    else
        FDatTransaction = &AIBTransaction;
}

void TUserList::ResetTransaction()
{
    FDefTransaction = nullptr;
    FDatTransaction = nullptr;
}

// Gives the list's own transaction, used for each database without one from the caller. When
// neither was given, defTransaction and datTransaction return this same object, and one commit
// covers both databases.
fb::Transaction &TUserList::ownTransaction()
{
    // Over the system database and, when one is open, the data set.
    QList<fb::Database *> databases{&FDM.IBDatabaseDEF};
    if (FDM.IBDatabaseDAT.isConnected())
        databases.append(&FDM.IBDatabaseDAT);
    // The transaction is rebuilt when the data set was opened or closed since it was made, because
    // its set of databases is fixed at creation. An active one is kept as it is, since replacing
    // it would lose its pending work. A rebuild ends the life of the former object, so references
    // to it must not be kept between calls.
    if (!FIBTransaction1 || (!FIBTransaction1->inTransaction() && FIBTransaction1->databases() != databases))
        FIBTransaction1 = std::make_unique<fb::Transaction>(databases, fb::TransactionKind::ReadCommitted);
    return *FIBTransaction1;
}

fb::Transaction &TUserList::defTransaction()
{
    return FDefTransaction ? *FDefTransaction : ownTransaction();
}

fb::Transaction &TUserList::datTransaction()
{
    return FDatTransaction ? *FDatTransaction : ownTransaction();
}

// ------------------------------------------------------------------ reading

void TUserList::readList()
{
    Clear();
    // The optional top entry takes index 0 and moves the operators up by one. It is no row of
    // OPERATOR; it gets the current group and level 9.
    if (!FTopItem.isEmpty()) {
        TUserListRec top;
        top.GroupID = FGroupID;
        top.NAME = FTopItem;
        top.Level = 9;
        FUserListRec.append(top);
        // The filter combo form has two quoted columns parted by a tab, here with the second one
        // empty. Operators look like "12"<tab>"Name" in that form and like 12:Name otherwise.
        FItemString.append(FUseFilterCombo ? QStringLiteral("\"%1\"\t\"\"").arg(FTopItem) : FTopItem);
    }
    fb::Query q(FDM.IBDatabaseDEF, defTransaction());
    // This condition names SHONIN, a column the older table does not have, so it is added to the
    // first statement only. With the older statement the list is not narrowed to approvers.
    const QString approver = FSyouninsya ? QStringLiteral("AND (SHONIN>0)\n") : QString();
    bool opened = false;
    for (int attempt = 1; attempt <= 4 && !opened; ++attempt) {
        // An older system database lacks the My Number and approver columns.
        q.setSql(attempt == 1 ? SelectColumns + FromWhere + approver + QStringLiteral("ORDER BY O.OPCODE")
                              : SelectColumnsOld + FromWhere + QStringLiteral("ORDER BY O.OPCODE"));
        q.paramByName(QStringLiteral("GROUPID")).setInt(FGroupID);
        // Only database errors lead to another attempt. The fourth failure raises a fixed message
        // in place of the database's own text.
        try {
            q.open();
            opened = true;
        } catch (const fb::Error &) {
            if (attempt == 4)
                throw std::runtime_error(QStringLiteral("OPERATORテーブル参照クエリーの作成エラー").toStdString());
        }
    }
    for (; !q.eof(); q.next()) {
        TUserListRec rec;
        rec.GroupID = q.fieldByName(QStringLiteral("GROUPID")).asInt();
        rec.CODE = q.fieldByName(QStringLiteral("OPCODE")).asInt();
        rec.NAME = q.fieldByName(QStringLiteral("OPNAME")).asString();
        rec.Password = q.fieldByName(QStringLiteral("PASWORD")).asString();
        rec.Level = q.fieldByName(QStringLiteral("JOBLEVEL")).asInt();
        rec.LevelName = q.fieldByName(QStringLiteral("NAME")).asString();
        rec.Accountant = q.fieldByName(QStringLiteral("JIMUSHO")).asInt() != 0;
        rec.EasyMenu = q.fieldByName(QStringLiteral("OKINIIRI")).asInt() != 0;
        rec.MyNumberAdm = q.fieldByName(QStringLiteral("MYNUMBER_ADM")).asInt() != 0;
        rec.SyouninsyaKbn = q.fieldByName(QStringLiteral("SHONIN")).asInt() != 0;
        FUserListRec.append(rec);
        FItemString.append(FUseFilterCombo ? QStringLiteral("\"%1\"\t\"%2\"").arg(rec.CODE).arg(rec.NAME)
                                           : QStringLiteral("%1:%2").arg(rec.CODE).arg(rec.NAME));
    }
    q.close();
    // The count includes the top entry when there is one.
    FItemCount = int(FItemString.size());
}

// Loads the list and answers whether that worked. In a transaction of the caller an error is not
// reported here, only answered with false, and ending the transaction remains the caller's task.
bool TUserList::Execute()
{
    fb::Transaction &tr = defTransaction();
    const bool started = !tr.inTransaction();
    try {
        if (started)
            tr.start();
        readList();
        if (started)
            tr.commit();
        return true;
    } catch (const std::exception &e) {
        FItemCount = 0;
        if (started) {
            ReportError(e, QStringLiteral("TUserList.Execute"), MsgExecute, true);
            fb::endQuietly(tr);
        }
        return false;
    }
}

// Finds the first entry with this code, or -1. The search works on the list in memory, so Execute
// or a writer must have filled it before.
int TUserList::GetListIndex(int AOpCode) const
{
    for (int i = 0; i < FUserListRec.size(); ++i)
        if (FUserListRec.at(i).CODE == AOpCode)
            return i;
    return -1;
}

// Returns a copy, so changing it does not alter the list. For an unknown code the answer is a
// fresh record that carries only the group.
TUserListRec TUserList::GetUserInfo(int AOpCode) const
{
    const int index = GetListIndex(AOpCode);
    if (index >= 0)
        return FUserListRec.at(index);
    TUserListRec rec;
    InitUserInfo(rec);
    return rec;
}

void TUserList::InitUserInfo(TUserListRec &AUserListRec) const
{
    AUserListRec = TUserListRec();
    AUserListRec.GroupID = FGroupID;
}

QString TUserList::ItemStrings() const
{
    return textlines::join(FItemString);
}

QString TUserList::Item(int AIndex) const
{
    return inRange(AIndex) && AIndex < FItemString.size() ? FItemString.at(AIndex) : QString();
}

int TUserList::ItemCode(int AIndex) const
{
    return inRange(AIndex) ? FUserListRec.at(AIndex).CODE : 0;
}

// The combined number used as OPCODE in the rights tables and SYSDEF: group 3 with code 12 gives
// 30012. An index out of range gives 0.
int TUserList::ItemOpCode(int AIndex) const
{
    return inRange(AIndex) ? FUserListRec.at(AIndex).GroupID * 10000 + FUserListRec.at(AIndex).CODE : 0;
}

QString TUserList::ItemName(int AIndex) const
{
    return inRange(AIndex) ? FUserListRec.at(AIndex).NAME : QString();
}

// ------------------------------------------------------------------ writing

namespace {

// Binds the columns that insert and update have in common. The key parameters are left to the
// caller, because the update needs the old and the new code under different names. DATAPAS and
// KANSA do not come from the record: each write sets them to an empty text and 0.
void bindOperator(fb::Query &q, const TUserListRec &R)
{
    q.paramByName(QStringLiteral("OPNAME")).setString(R.NAME);
    q.paramByName(QStringLiteral("JOBLEVEL")).setInt(R.Level);
    q.paramByName(QStringLiteral("PASWORD")).setString(R.Password);
    q.paramByName(QStringLiteral("DATAPAS")).setString(QString());
    q.paramByName(QStringLiteral("JIMUSHO")).setInt(R.Accountant ? 1 : 0);
    q.paramByName(QStringLiteral("OKINIIRI")).setInt(R.EasyMenu ? 1 : 0);
    q.paramByName(QStringLiteral("KANSA")).setInt(0);
    q.paramByName(QStringLiteral("MYNUMBER_ADM")).setInt(R.MyNumberAdm ? 1 : 0);
    q.paramByName(QStringLiteral("SHONIN")).setInt(R.SyouninsyaKbn ? 1 : 0);
}

// True for an accountant or for level 9. For these InsertUser and UpdateUser neither write rights
// rows nor use the data set's transaction.
bool keepsOwnRights(const TUserListRec &R)
{
    return R.Accountant || R.Level == 9;
}

// Removes both kinds of rights rows of one combined number; having none is no error. The query
// must be on the data set, and its statement is replaced, so the caller has to set its own SQL
// afterwards.
void deleteFacilityRights(fb::Query &q, int ACombined)
{
    q.setSql(QStringLiteral("DELETE FROM OPLICENSE\n"
                            "WHERE (OPCODE=:OPCODE)"));
    q.paramByName(QStringLiteral("OPCODE")).setInt(ACombined);
    q.execute();
    q.setSql(QStringLiteral("DELETE FROM OPDEFSISETU\n"
                            "WHERE (OPCODE=:OPCODE)"));
    q.paramByName(QStringLiteral("OPCODE")).setInt(ACombined);
    q.execute();
}

// Runs a writer: starts the transactions that are not active, commits
// them at the end; on an error reports and rolls back only when it started one.
template <class Body>
bool runWriter(fb::Transaction &ADef, fb::Transaction &ADat, const QString &AContext, const QString &AMsg, Body &&ABody,
               bool AAlwaysReport = false)
{
    std::optional<TxScope> scope;
    try {
        // Built inside the try block so that a failing start is handled like an error of the body.
        scope.emplace(ADef, ADat);
        ABody();
        scope->commit();
        return true;
    } catch (const std::exception &e) {
        // An empty scope means that starting a transaction failed. That counts as an own error and
        // is reported.
        const bool started = !scope || scope->startedAny();
        if (scope)
            scope->rollback();
        // With only the caller's transactions in use the error is signalled by false alone, unless
        // AAlwaysReport is set. Changes made before the error are then still pending, and the
        // caller has to roll them back.
        if (started || AAlwaysReport)
            ReportError(e, AContext, AMsg, true);
        return false;
    }
}

} // namespace

// Replaces the operator's rights as a whole: old rows go first, then one OPLICENSE row for each
// facility in UseSiten and one OPDEFSISETU row for DefSiten. With AInsert false it only deletes.
// ATr must be active and cover the data set.
void TUserList::writeFacilityRights(fb::Transaction &ATr, int ACombined, const TUserListRec &ARec, bool AInsert)
{
    fb::Query q(FDM.IBDatabaseDAT, ATr);
    deleteFacilityRights(q, ACombined);
    if (!AInsert)
        return;
    q.setSql(QStringLiteral("INSERT INTO OPLICENSE(OPCODE,SCODE)\n"
                            "VALUES(:OPCODE,:SCODE)"));
    for (const QString &scode : ARec.UseSiten) {
        q.paramByName(QStringLiteral("OPCODE")).setInt(ACombined);
        q.paramByName(QStringLiteral("SCODE")).setString(scode);
        q.execute();
    }
    // This row is written also when UseSiten is empty, so a record without facilities still gets
    // its default row.
    q.setSql(QStringLiteral("INSERT INTO OPDEFSISETU(OPCODE,SCODE)\n"
                            "VALUES(:OPCODE,:SCODE)"));
    q.paramByName(QStringLiteral("OPCODE")).setInt(ACombined);
    q.paramByName(QStringLiteral("SCODE")).setString(ARec.DefSiten);
    q.execute();
}

// The record's GroupID should be that of the list, as InitUserInfo sets it: the OPERATOR row takes
// the group from the record, while the rights key and the reload use FGroupID.
bool TUserList::InsertUser(const TUserListRec &AUserListRec)
{
    const bool rights = !keepsOwnRights(AUserListRec);
    fb::Transaction &def = defTransaction();
    // Without rights to write, the system database's transaction is passed twice, and the scope
    // starts it only once.
    fb::Transaction &dat = rights ? datTransaction() : def;
    return runWriter(def, dat, QStringLiteral("TUserList.InsertUser"), MsgInsert, [&] {
        fb::Query q(FDM.IBDatabaseDEF, def);
        q.setSql(QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA,MYNUMBER_ADM,SHONIN)\n"
                                "VALUES(:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,:PASWORD,:DATAPAS,:JIMUSHO,:OKINIIRI,:KANSA,:MYNUMBER_ADM,:SHONIN)"));
        q.paramByName(QStringLiteral("GROUPID")).setInt(AUserListRec.GroupID);
        q.paramByName(QStringLiteral("OPCODE")).setInt(AUserListRec.CODE);
        bindOperator(q, AUserListRec);
        q.execute();
        if (rights)
            writeFacilityRights(dat, FGroupID * 10000 + AUserListRec.CODE, AUserListRec, true);
        // Reloading inside the body shows the new row before the commit. If the reload fails, the
        // insert is rolled back too when the transaction was started here.
        readList();
    });
}

// Finds the row by the list's group and the old code, so the code itself can change. The group
// cannot: the record's GroupID is not used.
bool TUserList::UpdateUser(int AOldOpCode, const TUserListRec &AUserListRec)
{
    const bool rights = !keepsOwnRights(AUserListRec);
    fb::Transaction &def = defTransaction();
    fb::Transaction &dat = rights ? datTransaction() : def;
    return runWriter(def, dat, QStringLiteral("TUserList.UpdateUser"), MsgUpdate, [&] {
        fb::Query q(FDM.IBDatabaseDEF, def);
        q.setSql(QStringLiteral("UPDATE OPERATOR SET OPCODE=:NEWOPCODE,OPNAME=:OPNAME,JOBLEVEL=:JOBLEVEL,PASWORD=:PASWORD,DATAPAS=:DATAPAS,\n"
                                "JIMUSHO=:JIMUSHO,OKINIIRI=:OKINIIRI,KANSA=:KANSA,MYNUMBER_ADM=:MYNUMBER_ADM,SHONIN=:SHONIN\n"
                                "WHERE (GROUPID=:GROUPID) AND (OPCODE=:OLDOPCODE)"));
        q.paramByName(QStringLiteral("GROUPID")).setInt(FGroupID);
        q.paramByName(QStringLiteral("OLDOPCODE")).setInt(AOldOpCode);
        q.paramByName(QStringLiteral("NEWOPCODE")).setInt(AUserListRec.CODE);
        bindOperator(q, AUserListRec);
        q.execute();
        if (rights) {
            fb::Query d(FDM.IBDatabaseDAT, dat);
            // The old number is cleared separately because the code may have changed. In group 2,
            // going from 15 to 18 deletes the rows of 20015 here; writeFacilityRights then clears
            // and fills 20018.
            deleteFacilityRights(d, FGroupID * 10000 + AOldOpCode);
            writeFacilityRights(dat, FGroupID * 10000 + AUserListRec.CODE, AUserListRec, true);
        }
        readList();
    });
}

bool TUserList::DeleteUser(int AOpCode)
{
    fb::Transaction &def = defTransaction();
    // The data set always takes part here: only the code is known, not whether the operator has
    // rights rows.
    fb::Transaction &dat = datTransaction();
    return runWriter(def, dat, QStringLiteral("TUserList.DeleteUser"), MsgDelete, [&] {
        fb::Query q(FDM.IBDatabaseDEF, def);
        q.setSql(QStringLiteral("DELETE FROM OPERATOR\n"
                                "WHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)"));
        q.paramByName(QStringLiteral("GROUPID")).setInt(FGroupID);
        q.paramByName(QStringLiteral("OPCODE")).setInt(AOpCode);
        q.execute();
        fb::Query d(FDM.IBDatabaseDAT, dat);
        deleteFacilityRights(d, FGroupID * 10000 + AOpCode);
        readList();
    });
}

// Loads the facilities of one listed operator into its record; readList does not fill UseSiten and
// DefSiten. A code that is not in the list is passed over silently. Unlike Execute it passes
// errors on in every case, after reporting them if it had started the transaction.
void TUserList::GetSiyouSiten(int AOpCode)
{
    const int index = GetListIndex(AOpCode);
    if (index < 0)
        return;
    fb::Transaction &tr = datTransaction();
    const bool started = !tr.inTransaction();
    // A reference into the list, so the list must not be reloaded or changed while it is in use.
    TUserListRec &rec = FUserListRec[index];
    try {
        if (started)
            tr.start();
        // Emptied first, so that repeated calls do not add the facilities twice and an operator
        // without rows ends with none.
        rec.UseSiten.clear();
        rec.DefSiten.clear();
        const int combined = FGroupID * 10000 + AOpCode;
        fb::Query q(FDM.IBDatabaseDAT, tr);
        q.setSql(QStringLiteral("SELECT SCODE FROM OPLICENSE\n"
                                "WHERE (OPCODE=:OPCODE)\n"
                                "ORDER BY SCODE"));
        q.paramByName(QStringLiteral("OPCODE")).setInt(combined);
        for (q.open(); !q.eof(); q.next())
            rec.UseSiten.append(q.fieldByName(QStringLiteral("SCODE")).asString());
        q.close();
        q.setSql(QStringLiteral("SELECT SCODE FROM OPDEFSISETU\n"
                                "WHERE (OPCODE=:OPCODE)"));
        q.paramByName(QStringLiteral("OPCODE")).setInt(combined);
        // Should there be several default rows, the last one read stays.
        for (q.open(); !q.eof(); q.next())
            rec.DefSiten = q.fieldByName(QStringLiteral("SCODE")).asString();
        q.close();
        if (started)
            tr.commit();
    } catch (const std::exception &e) {
        if (started) {
            ReportError(e, QStringLiteral("TUserList.GetSiyouSiten"), MsgSiyouSiten, true);
            fb::endQuietly(tr);
        }
        throw;
    }
}

// ------------------------------------------------------- backup and restore

bool TUserList::BackupRecored(const QString &AFile)
{
    fb::Transaction &tr = defTransaction();
    const bool started = !tr.inTransaction();
    QStringList lines;
    try {
        if (started)
            tr.start();
        fb::Query q(FDM.IBDatabaseDEF, tr);
        // Both helpers read the current row of q, so they are valid only between open and close
        // and must name columns of the statement then set.
        auto number = [&](const char *name) { return QString::number(q.fieldByName(QString::fromLatin1(name)).asInt()); };
        auto text = [&](const char *name) { return quoted(q.fieldByName(QString::fromLatin1(name)).asString()); };

        q.setSql(QStringLiteral("SELECT LEVELNO,NAME FROM LEVELNAME\n"
                                "ORDER BY LEVELNO"));
        for (q.open(); !q.eof(); q.next())
            lines << QStringList{QStringLiteral("1"), number("LEVELNO"), text("NAME")}.join(u',');
        q.close();
        q.setSql(QStringLiteral("SELECT LEVELNO,PAGENO,MENUNO FROM JOBCONTROL\n"
                                "ORDER BY LEVELNO,PAGENO,MENUNO"));
        for (q.open(); !q.eof(); q.next())
            lines << QStringList{QStringLiteral("2"), number("LEVELNO"), number("PAGENO"), number("MENUNO")}.join(u',');
        q.close();
        q.setSql(QStringLiteral("SELECT LEVELNO,PROC_ID,PROC_OPTION FROM JOBCONTROL2\n"
                                "ORDER BY LEVELNO,PROC_ID"));
        for (q.open(); !q.eof(); q.next())
            lines << QStringList{QStringLiteral("20"), number("LEVELNO"), text("PROC_ID"), text("PROC_OPTION")}.join(u',');
        q.close();
        q.setSql(QStringLiteral("SELECT GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA FROM OPERATOR\n"
                                "WHERE OPCODE>=10\n"
                                "ORDER BY OPCODE"));
        for (q.open(); !q.eof(); q.next())
            lines << QStringList{QStringLiteral("3"), number("GROUPID"), number("OPCODE"), text("OPNAME"),
                                 number("JOBLEVEL"), text("PASWORD"), text("DATAPAS"), number("JIMUSHO"),
                                 number("OKINIIRI"), number("KANSA")}
                         .join(u',');
        q.close();
        // RowHeaderColor comes after the 38 listed columns and so becomes field 39. Placed earlier
        // it would shift the fields that RestoreRecored reads by position.
        q.setSql(QStringLiteral("SELECT ") + UserSysDefColumns.join(u',') +
                 QStringLiteral(",RowHeaderColor\n"
                                "FROM SYSDEF\n"
                                "WHERE OPCODE>=:OPCODE1 AND OPCODE<=:OPCODE2\n"
                                "ORDER BY OPCODE"));
        // SYSDEF has no group column here, so the group is selected by number range: for group 2
        // that is 20010 to 29999.
        q.paramByName(QStringLiteral("OPCODE1")).setInt(FGroupID * 10000 + 10);
        q.paramByName(QStringLiteral("OPCODE2")).setInt(FGroupID * 10000 + 9999);
        for (q.open(); !q.eof(); q.next()) {
            QStringList fields{QStringLiteral("4")};
            for (int i = 0; i < q.fieldCount(); ++i) {
                // Column 0 of the query is field 1 of the line, since field 0 holds the kind. Only
                // the two text columns are quoted; the others are written as whole numbers.
                const int field = i + 1;
                fields << (field == FontNameField || field == SstrField ? quoted(q.field(i).asString())
                                                                       : QString::number(q.field(i).asInt()));
            }
            lines << fields.join(u',');
        }
        q.close();
        if (started)
            tr.commit();
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TUserList.BackupRecored"), MsgOperatorsBackup, true);
        if (started)
            fb::endQuietly(tr);
        return false;
    }

    // Replaced whole or not at all, readable by the owner only (it holds passwords).
    const QByteArray bytes = Utf8Preamble + textlines::join(lines).toUtf8();
    if (const int err = WriteFileReplacing(AFile, bytes, {0600, true})) {
        ShowDetailMessage(MsgOperatorsBackup, qt_error_string(err));
        return false;
    }
    return true;
}

namespace {

// The saved display settings of the restoring operator, applied once the
// restore has committed.
struct OwnSettings {
    QString FontName;
    QList<int> Numbers; // fields 3..37
    QString SSTR;
    int RowHeaderColor = TUserList::DefaultRowHeaderColor;
};

// Copies the saved values into SystemDef, the settings in memory; no database row is written.
void applyOwnSettings(const OwnSettings &S)
{
    TSystemDef &d = SystemDef;
    // The order must follow fields 3 to 37 of a kind-4 line, because values are assigned by
    // position alone: field n goes to targets[n - 3]. Reserve1, field 33, thus lands at index 30
    // in ZeigakuSanko. A new column needs its change here, in UserSysDefColumns and in the field
    // numbers.
    int *targets[] = {
        &d.FontSize, &d.FontStyle, &d.FontCharSet, &d.ColHeaderColor, &d.ColHeaderGradColor1, &d.ColHeaderGradColor2,
        &d.ClientColor, &d.ClientColor1, &d.ClientColor2, &d.TotalColor, &d.ActiveColor, &d.NetColor1, &d.NetColor2,
        &d.LineColor1, &d.LineColor2, &d.ShowHint, &d.DicSwitch, &d.DicTekAuto, &d.DicTorAuto, &d.DicUsednt,
        &d.DicType, &d.DicNum1, &d.DicSortType, &d.ShowDataSentaku, &d.SwkLine, &d.KingakuPlus, &d.ZeroPrint,
        &d.SankakuPlus, &d.DicTekAutoAdd, &d.DicTorAutoAdd, &d.ZeigakuSanko, &d.FusainoBuKaiPage,
        &d.SwkTorokuKakunin, &d.Reserve4, &d.Reserve5,
    };
    static_assert(std::size(targets) == 35);
    d.FontName = S.FontName;
    for (int i = 0; i < int(std::size(targets)) && i < S.Numbers.size(); ++i)
        *targets[i] = S.Numbers.at(i);
    d.SSTR = S.SSTR;
    d.RowHeaderColor = S.RowHeaderColor;
}

} // namespace

// Replaces job control completely and the group's operators and settings except those of AOpCode,
// the operator doing the restore. Deleting and inserting share one transaction, so a bad line
// undoes the deletions as well when that transaction was started here.
bool TUserList::RestoreRecored(const QString &AFile, int AOpCode)
{
    if (FGroupID < 1) {
        // The own settings line is told apart by the group; without one nothing is restored.
        ShowDetailMessage(MsgOperatorsRestore, QStringLiteral("オペレータのグループが設定されていません。"));
        return false;
    }
    QStringList lines;
    // The file is read completely before anything is deleted, so an unreadable one leaves the
    // tables unchanged.
    try {
        lines = textlines::split(AssignFileAutoEncoding(AFile).readAll());
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TUserList.RestoreRecored"), MsgOperatorsRestore, true);
        return false;
    }

    const int groupBase = FGroupID * 10000;
    std::optional<OwnSettings> own;
    fb::Transaction &tr = defTransaction();
    // Only the system database is involved, hence the same transaction twice. The final true has
    // errors reported even when the caller owns the transaction.
    const bool ok = runWriter(tr, tr, QStringLiteral("TUserList.RestoreRecored"), MsgOperatorsRestore, [&] {
        fb::Query q(FDM.IBDatabaseDEF, tr);
        q.setSql(QStringLiteral("DELETE FROM JOBCONTROL"));
        q.execute();
        q.setSql(QStringLiteral("DELETE FROM JOBCONTROL2"));
        q.execute();
        // Codes below 10 and the restoring operator keep their rows. Cases 3 and 4 below skip the
        // same codes, otherwise the file would bring in a second row for them.
        q.setSql(QStringLiteral("DELETE FROM OPERATOR\n"
                                "WHERE (GROUPID=:GROUPID) AND ((OPCODE>=10) AND (OPCODE<>:OPCODE))"));
        q.paramByName(QStringLiteral("GROUPID")).setInt(FGroupID);
        q.paramByName(QStringLiteral("OPCODE")).setInt(AOpCode);
        q.execute();
        // Only this group's rows; the restoring operator's own row stays.
        q.setSql(QStringLiteral("DELETE FROM SYSDEF\n"
                                "WHERE (OPCODE>=:OPCODE1) AND (OPCODE<=:OPCODE3) AND (OPCODE<>:OPCODE2)"));
        q.paramByName(QStringLiteral("OPCODE1")).setInt(groupBase + 10);
        q.paramByName(QStringLiteral("OPCODE3")).setInt(groupBase + 9999);
        q.paramByName(QStringLiteral("OPCODE2")).setInt(groupBase + AOpCode);
        q.execute();

        for (int lineNo = 0; lineNo < lines.size(); ++lineNo) {
            const QString &line = lines.at(lineNo);
            if (line.trimmed().isEmpty())
                continue;
            Fields f(line);
            f.setLine(lineNo + 1);
            // A line without a readable number in front counts as kind 0 and is ignored, like any
            // unknown kind. A line of a known kind must be complete, or the restore fails.
            const int kind = f.optionalNumber(0).value_or(0);
            switch (kind) {
            case 1:
                // Level names are only updated: a level that is in the file but not in the table
                // is not added.
                q.setSql(QStringLiteral("UPDATE LEVELNAME SET NAME=:NAME\n"
                                        "WHERE LEVELNO=:LEVELNO"));
                q.paramByName(QStringLiteral("LEVELNO")).setInt(f.number(1));
                q.paramByName(QStringLiteral("NAME")).setString(f.text(2));
                q.execute();
                break;
            case 2:
                q.setSql(QStringLiteral("INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO)\n"
                                        "VALUES(:LEVELNO,:PAGENO,:MENUNO)"));
                q.paramByName(QStringLiteral("LEVELNO")).setInt(f.number(1));
                q.paramByName(QStringLiteral("PAGENO")).setInt(f.number(2));
                q.paramByName(QStringLiteral("MENUNO")).setInt(f.number(3));
                q.execute();
                break;
            case 20: {
                QString procId = f.text(2);
                const QString option = f.text(3);
                // Entries for these three ids are dropped and not restored. Their fields have been
                // read by then, so even such a line must have its option field.
                if (procId == QStringLiteral("VqJKHokukuJigyo") || procId == QStringLiteral("VqJKHokukuZaisan") ||
                    procId == QStringLiteral("VqJKHokukuKansa"))
                    break;
                // This id is renamed only together with this exact option; with another option it
                // is kept. The option itself is stored unchanged in both cases.
                if (procId == QStringLiteral("VqAoYosanKihonRule") && option == QStringLiteral("SyoriType=1"))
                    procId = QStringLiteral("VqHensaiYoteihyo");
                q.setSql(QStringLiteral("INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION)\n"
                                        "VALUES(:LEVELNO,:PROC_ID,:PROC_OPTION)"));
                q.paramByName(QStringLiteral("LEVELNO")).setInt(f.number(1));
                q.paramByName(QStringLiteral("PROC_ID")).setString(procId);
                q.paramByName(QStringLiteral("PROC_OPTION")).setString(option);
                q.execute();
                break;
            }
            case 3: {
                const int opcode = f.number(2);
                if (opcode == AOpCode || opcode < 10)
                    break;
                q.setSql(QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA)\n"
                                        "VALUES(:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,:PASWORD,:DATAPAS,:JIMUSHO,:OKINIIRI,:KANSA)"));
                // The group comes from the list and not from field 1 of the line, so operators
                // saved under another group join this one.
                q.paramByName(QStringLiteral("GROUPID")).setInt(FGroupID);
                q.paramByName(QStringLiteral("OPCODE")).setInt(opcode);
                q.paramByName(QStringLiteral("OPNAME")).setString(f.text(3));
                q.paramByName(QStringLiteral("JOBLEVEL")).setInt(f.number(4));
                q.paramByName(QStringLiteral("PASWORD")).setString(f.text(5));
                q.paramByName(QStringLiteral("DATAPAS")).setString(f.text(6));
                q.paramByName(QStringLiteral("JIMUSHO")).setInt(f.number(7));
                q.paramByName(QStringLiteral("OKINIIRI")).setInt(f.number(8));
                q.paramByName(QStringLiteral("KANSA")).setInt(f.number(9));
                q.execute();
                break;
            }
            case 4: {
                // Rows of another group's file land in this group, like its operators.
                const int opcode = f.number(1) % 10000;
                // Index 39 exists only from 40 fields on, counting the kind. A shorter line
                // without this colour, or one with an unreadable value, gets the default instead
                // of failing.
                const int rowHeader =
                    f.count() >= 40 ? f.optionalNumber(39).value_or(DefaultRowHeaderColor) : DefaultRowHeaderColor;
                // The own line is not inserted, because the operator's row was kept. Its values
                // are held back, so that a later error does not leave SystemDef changed.
                if (opcode == AOpCode) {
                    OwnSettings settings;
                    settings.FontName = f.text(FontNameField);
                    for (int field = 3; field < SstrField; ++field)
                        settings.Numbers << f.number(field);
                    settings.SSTR = f.text(SstrField);
                    settings.RowHeaderColor = rowHeader;
                    own = settings;
                    break;
                }
                if (opcode < 10)
                    break;
                // The parameters carry the column names, so the same list builds the statement and
                // binds the values below.
                QStringList params;
                for (const QString &c : UserSysDefColumns)
                    params << QLatin1Char(':') + c;
                q.setSql(QStringLiteral("INSERT INTO SYSDEF(") + UserSysDefColumns.join(u',') +
                         QStringLiteral(",RowHeaderColor)\nVALUES(") + params.join(u',') +
                         QStringLiteral(",:RowHeaderColor)"));
                for (int field = 1; field <= SstrField; ++field) {
                    fb::Param p = q.paramByName(UserSysDefColumns.at(field - 1));
                    // The code is rebuilt with this list's group; the number in the file is not
                    // stored as it stands.
                    if (field == 1)
                        p.setInt(groupBase + opcode);
                    else if (field == FontNameField || field == SstrField)
                        p.setString(f.text(field));
                    else
                        p.setInt(f.number(field));
                }
                q.paramByName(QStringLiteral("RowHeaderColor")).setInt(rowHeader);
                q.execute();
                break;
            }
            default:
                break;
            }
        }
    }, true);
    // Without a settings line for AOpCode in the file, own is empty and the current settings stay.
    if (ok && own)
        applyOwnSettings(*own);
    return ok;
}
