/*
 * Reads the rows a user can choose from, such as the whole company, groups and single facilities,
 * and answers lookups on them. Execute notes the operator and goes through runRead, which empties
 * the list, makes sure a transaction is active and lets readList append the rows that m_readType
 * asks for. Records and display texts grow together, one of each per row, and m_itemCount is set
 * only once the read is complete. Since the texts are built during the read, the options must be
 * set before Execute, and a later change shows only after the next one.
 */
#include "database/SitenList.h"

#include "database/AccessGates.h"
#include "database/DataModule.h"
#include "database/QueryFactory.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/ProductConstants.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"

#include <exception>
#include <map>
#include <stdexcept>

namespace {

const QString kReadError = QStringLiteral("支店リストの取得に失敗しました。");

// The facilities licensed to the operator, all of them: 1 when every
// facility is licensed.
const QString kPermitCase = QStringLiteral("CASE WHEN MIN(CASE WHEN S.SCODE IN (SELECT SCODE FROM OPLICENSE WHERE OPCODE=:OPCODE) THEN 1\n"
                                           "ELSE 0\n"
                                           "END)=1 THEN 1\n"
                                           "       ELSE 0 END AS PERMIT\n");

// A colour of 0 counts as not set; ItemGetterColor answers the default colour for it.
int colourOf(const QString &AXstr)
{
    return GetSitenExInfoValue(AXstr, QStringLiteral("COLOR")).toInt();
}

QString textOf(const QString &AXstr, const char *AKey)
{
    return GetSitenExInfoValue(AXstr, QString::fromLatin1(AKey)).toString();
}

// Business kinds in the order they are listed, with their caption.
struct BusinessKind {
    int kind;
    int caption; // index into MedicalBusinessKindNames
};
// The order of this table decides the order in the list, whatever order the query returns.
constexpr BusinessKind kBusinessKinds[] = {{8, 1}, {4, 2}, {2, 3}, {1, 4}};

} // namespace

TSitenList::TSitenList() : TSitenList(CurrentDataModule()) {}

// Only the addresses are kept, so the data module must outlive the list.
TSitenList::TSitenList(TDM &ADM) : m_db(&ADM.IBDatabaseDAT), m_tr(&ADM.IBTransactionDAT) {}

TSitenList::TSitenList(fb::Transaction &AIBTransaction)
    : m_db(AIBTransaction.database()), m_tr(&AIBTransaction)
{
}

TSitenList::~TSitenList() = default;

void TSitenList::SetTransaction(fb::Transaction &AIBTransaction)
{
    m_tr = &AIBTransaction;
    // A transaction without a database leaves the earlier database in place, so m_db is not
    // overwritten with null.
    if (AIBTransaction.database())
        m_db = AIBTransaction.database();
}

void TSitenList::Clear()
{
    // Only the results and the operator are reset. Options such as m_readType and m_useEntryGroup
    // keep their values for the next read.
    m_items.clear();
    m_texts.clear();
    m_itemCount = 0;
    m_opcode = 0;
}

void TSitenList::Execute(int AOPCODE)
{
    m_opcode = AOPCODE;
    if (AccInf.ZaimuDataType == vqztJorvaKesh) {
        // The medical read takes m_useEntryGroup as it stands, for instance from an earlier call
        // of the other overload.
        runRead(true);
    } else {
        m_useEntryGroup = true;
        runRead(false);
    }
}

void TSitenList::Execute(int AOPCODE, bool AUseEntryGroup)
{
    m_opcode = AOPCODE;
    if (AccInf.ZaimuDataType == vqztJorvaKesh) {
        m_useEntryGroup = AUseEntryGroup;
        runRead(true);
    } else {
        // AUseEntryGroup has no effect here, because readList looks at the flag only for medical
        // data.
        runRead(false);
    }
}

void TSitenList::runRead(bool AMedical)
{
    // Clear() sets m_opcode to 0, so the operator has to be saved first. The value -1 then stands
    // for no access limits, and the queries leave out the licence conditions and the OPCODE
    // parameter.
    const int opcode = m_opcode;
    Clear();
    m_opcode = IsDataAccessSeigenNasi() ? -1 : opcode;

    bool started = false;
    try {
        // A transaction that is already active is used as it is, and its owner ends it. Only one
        // started here is committed or ended here.
        if (!m_tr->inTransaction()) {
            m_tr->start();
            started = true;
        }
        readList(AMedical);
        // The count comes last: if reading fails, it stays 0, and the searches find nothing even
        // though some rows may already have been added.
        m_itemCount = int(m_texts.size());
        if (started)
            m_tr->commit();
    } catch (const std::exception &e) {
        // General data reports every time, medical data only when the read
        // owns the transaction; a caller's transaction stays in its hands.
        if (!AMedical || started) {
            ReportError(e, QStringLiteral("TSitenList.Execute"), kReadError, true);
            if (started)
                fb::endQuietly(*m_tr);
        }
        // The caller gets the exception in each case, whether or not it was reported above.
        throw;
    }
}

QString TSitenList::wholeCompanyName() const
{
    if (AccInf.SITEN_KANRI == 0)
        return AccInf.SHOUGOU;
    // DATATYPE counts from 1, so type 1 takes the caption at index 0. A value outside the table
    // raises an error instead of reading past its end.
    if (AccInf.DATATYPE < 1 || AccInf.DATATYPE > int(WholeCompanyCaptions.size()))
        throw std::runtime_error(
            QStringLiteral("データ区分(%1)に全体の名称がありません。").arg(AccInf.DATATYPE).toStdString());
    return WholeCompanyCaptions[std::size_t(AccInf.DATATYPE - 1)].toString();
}

void TSitenList::add(const TSitenListRec &ARec, TTextKind AKind)
{
    // Both containers must grow together, because one index is used for the record and for its
    // text.
    m_items.push_back(ARec);
    m_texts.append(displayText(ARec, AKind));
}

QString TSitenList::displayText(const TSitenListRec &ARec, TTextKind AKind) const
{
    // Without the filter combo, code "01" and name "East" give "(01):East" for a group and
    // "01:East" for a facility, while a plain row shows the name alone.
    if (!m_useFilterCombo) {
        switch (AKind) {
        case TTextKind::Plain:
            return ARec.NAME;
        case TTextKind::Group:
            // Passing both values to one arg() call fills them in a single pass, so a "%2" inside
            // a code is not replaced by the name.
            return QStringLiteral("(%1):%2").arg(ARec.CODE, ARec.NAME);
        case TTextKind::Facility:
            return QStringLiteral("%1:%2").arg(ARec.CODE, ARec.NAME);
        }
    }
    // The filter combo's text has three quoted columns parted by tabs. A double quote inside the
    // name would end its column early, so it becomes a single one; the record keeps the real name.
    QString name = ARec.NAME;
    name.replace(u'"', u'\'');
    switch (AKind) {
    case TTextKind::Plain:
        return QStringLiteral("\"%1\"\t\"\"\t\"\"").arg(name);
    case TTextKind::Group:
        // The group fills all three columns: "(01)", "01" and "East". A facility leaves the middle
        // one empty, and a plain row has only the first.
        return QStringLiteral("\"(%1)\"\t\"%1\"\t\"%2\"").arg(ARec.CODE, name);
    case TTextKind::Facility:
        break;
    }
    return QStringLiteral("\"%1\"\t\"\"\t\"%2\"").arg(ARec.CODE, name);
}

void TSitenList::readWholeCompanyExtras(fb::Query &q, TSitenListRec &ARec, bool AKikanToo)
{
    q.setSql(QStringLiteral("SELECT S.SCODE,S.SNAME,S.BUMEX,S.XSTR FROM SISETUMST S\n"
                            "WHERE (S.SCODE='')\n"
                            "ORDER BY S.SCODE"));
    // If the query finds no row, ARec keeps its codes as they were; with several rows the last one
    // wins.
    for (q.open(); !q.eof(); q.next()) {
        const QString xstr = q.fieldByName(QStringLiteral("XSTR")).asString();
        ARec.RendoCode = textOf(xstr, "RENDOCODE");
        if (AKikanToo)
            ARec.KikanCode = textOf(xstr, "KIKANCODE");
    }
    q.close();
}

bool TSitenList::wholeCompanyPermitted(fb::Query &q)
{
    // MIN makes a single missing licence decisive: values 1, 1 and 0 give 0, so the result is 0.
    // With no facilities MIN is NULL, the comparison does not hold, and the answer is again no.
    q.setSql(QStringLiteral("SELECT\n") + kPermitCase +
             QStringLiteral("FROM SISETUMST S\n"
                            "WHERE S.SCODE <> ''"));
    q.paramByName(QStringLiteral("OPCODE")).setInt(m_opcode);
    q.open();
    const bool permitted = !q.eof() && q.fieldByName(QStringLiteral("PERMIT")).asInt() == 1;
    q.close();
    return permitted;
}

void TSitenList::addGroups(fb::Query &q, int ABLType, int AJigyoType)
{
    // With no access limits each group gets a constant PERMIT of 1. Otherwise the licence test
    // runs per group, so a group appears only when the operator is licensed for all of its
    // facilities that the query selects.
    const QString select = m_opcode == -1 ? QStringLiteral("SELECT G.GCODE,G.GNAME, 1 AS PERMIT\n")
                                          : QStringLiteral("SELECT G.GCODE,G.GNAME,\n") + kPermitCase;
    q.setSql(select + QStringLiteral("FROM SISETUGROUPLIST S\n"
                                     "INNER JOIN SISETUGROUP G ON (S.GCODE=G.GCODE)\n"
                                     "WHERE S.SCODE <> ''\n"
                                     "GROUP BY G.GCODE,G.GNAME\n"
                                     "ORDER BY G.GCODE"));
    if (m_opcode != -1)
        q.paramByName(QStringLiteral("OPCODE")).setInt(m_opcode);
    // The rows are collected first and added after the query is closed, so a failure while reading
    // adds none of them.
    std::vector<TSitenListRec> groups;
    for (q.open(); !q.eof(); q.next()) {
        if (q.fieldByName(QStringLiteral("PERMIT")).asInt() != 1)
            continue;
        TSitenListRec rec;
        rec.CODE = q.fieldByName(QStringLiteral("GCODE")).asString();
        rec.NAME = q.fieldByName(QStringLiteral("GNAME")).asString();
        rec.BLType = ABLType;
        rec.JigyoType = AJigyoType;
        groups.push_back(rec);
    }
    q.close();
    for (const TSitenListRec &rec : groups)
        add(rec, TTextKind::Group);
}

void TSitenList::addFacilities(fb::Query &q, bool AMedical, bool ABumon)
{
    QString sql;
    // BUMEX is not selected for ABumon, because the condition BUMEX=1 below already fixes it; the
    // record is given that 1 directly.
    if (ABumon)
        sql = AMedical ? QStringLiteral("SELECT S.SCODE,S.SNAME,S.JK_JIGYOU,S.XSTR FROM SISETUMST S\n")
                       : QStringLiteral("SELECT S.SCODE,S.SNAME,S.XSTR FROM SISETUMST S\n");
    else
        sql = AMedical ? QStringLiteral("SELECT S.SCODE,S.SNAME,S.JK_JIGYOU,S.BUMEX,S.XSTR FROM SISETUMST S\n")
                       : QStringLiteral("SELECT S.SCODE,S.SNAME,S.BUMEX,S.XSTR FROM SISETUMST S\n");
    const QString bumon = ABumon ? QStringLiteral(" AND (S.BUMEX=1)") : QString();
    if (m_opcode == -1)
        sql += QStringLiteral("WHERE (S.SCODE<>'')") + bumon + QLatin1Char('\n');
    else
        sql += QStringLiteral("INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)\n"
                              "WHERE (S.SCODE<>'')") +
               bumon + QStringLiteral(" AND (O.OPCODE=:OPCODE)\n");
    // The same flag decides on the condition and on its parameter, so a value is set only when the
    // SQL has a place for it. A selection of 0 or less means all kinds.
    const bool byKind = AMedical && m_selectJigyoKbn > 0;
    if (byKind)
        sql += QStringLiteral("AND (S.JK_JIGYOU=:JK_JIGYOU)\n");
    sql += QStringLiteral("ORDER BY S.SCODE");

    q.setSql(sql);
    if (m_opcode != -1)
        q.paramByName(QStringLiteral("OPCODE")).setInt(m_opcode);
    if (byKind)
        q.paramByName(QStringLiteral("JK_JIGYOU")).setInt(m_selectJigyoKbn);

    std::vector<TSitenListRec> rows;
    for (q.open(); !q.eof(); q.next()) {
        const QString code = q.fieldByName(QStringLiteral("SCODE")).asString();
        if (code.trimmed().isEmpty())
            continue;
        // Code "00" is listed for medical data only when m_useHonbu is set; general data keeps it
        // regardless.
        if (AMedical && !m_useHonbu && code == QLatin1String("00"))
            continue;
        const QString xstr = q.fieldByName(QStringLiteral("XSTR")).asString();
        TSitenListRec rec;
        rec.CODE = code;
        rec.NAME = q.fieldByName(QStringLiteral("SNAME")).asString();
        // The same facility can appear twice in one list, once as type 2 and once as type 3;
        // lookups by code and type tell the two apart.
        rec.BLType = ABumon ? 3 : 2;
        rec.JigyoType = AMedical ? q.fieldByName(QStringLiteral("JK_JIGYOU")).asInt() : 1;
        rec.BumonKanri = ABumon ? 1 : q.fieldByName(QStringLiteral("BUMEX")).asInt();
        rec.Color = colourOf(xstr);
        rec.RendoCode = textOf(xstr, "RENDOCODE");
        if (AMedical)
            rec.KikanCode = textOf(xstr, "KIKANCODE");
        rows.push_back(rec);
    }
    q.close();
    for (const TSitenListRec &rec : rows)
        add(rec, TTextKind::Facility);
}

void TSitenList::addBusinessKinds(fb::Query &q)
{
    // Counts the facilities of each business kind, either all of them or just the operator's. Both
    // runs share the query object, which is closed after each, and apply the same kind filter;
    // otherwise the two counts could not be compared.
    const auto counts = [&](bool APermitted) {
        QString sql = QStringLiteral("SELECT S.JK_JIGYOU,COUNT(S.SCODE) AS RECCNT FROM SISETUMST S\n");
        if (APermitted)
            sql += QStringLiteral("INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)\n"
                                  "WHERE (S.SCODE NOT IN ('','00')) AND (O.OPCODE=:OPCODE)\n");
        else
            sql += QStringLiteral("WHERE (S.SCODE NOT IN ('','00'))\n");
        if (m_selectJigyoKbn > 0)
            sql += QStringLiteral("AND (S.JK_JIGYOU=:JK_JIGYOU)\n");
        sql += QStringLiteral("GROUP BY S.JK_JIGYOU\n"
                              "ORDER BY S.JK_JIGYOU DESC");
        q.setSql(sql);
        if (APermitted)
            q.paramByName(QStringLiteral("OPCODE")).setInt(m_opcode);
        if (m_selectJigyoKbn > 0)
            q.paramByName(QStringLiteral("JK_JIGYOU")).setInt(m_selectJigyoKbn);
        std::map<int, int> perKind;
        for (q.open(); !q.eof(); q.next())
            perKind[q.fieldByName(QStringLiteral("JK_JIGYOU")).asInt()] = q.fieldByName(QStringLiteral("RECCNT")).asInt();
        q.close();
        return perKind;
    };
    const std::map<int, int> total = counts(false);
    // With no access limits the totals serve as both sides, so each kind that has facilities
    // passes.
    const std::map<int, int> permitted = m_opcode == -1 ? total : counts(true);
    for (const BusinessKind &bk : kBusinessKinds) {
        const auto t = total.find(bk.kind);
        if (t == total.end() || t->second <= 0)
            continue;
        const auto p = permitted.find(bk.kind);
        // A kind is listed only when the operator may see all of it. With 5 facilities of kind 8
        // and licences for 4, the counts differ and the row is left out; with 5 licences it is
        // added.
        if (p == permitted.end() || p->second != t->second)
            continue;
        TSitenListRec rec;
        // The code is the same single blank as the whole company's, so these rows are told apart
        // by BLType and JigyoType, not by code.
        rec.CODE = QStringLiteral(" ");
        rec.NAME = MedicalBusinessKindNames[std::size_t(bk.caption)].toString();
        rec.BLType = 1;
        rec.JigyoType = bk.kind;
        add(rec, TTextKind::Plain);
    }
}

// The general and the medical list differ only in the whole company's
// business kind, the group rows and the medical codes of each row.
void TSitenList::readList(bool AMedical)
{
    // Asking for the name first lets an unknown DATATYPE raise its error before any row is read.
    const QString wholeName = wholeCompanyName();
    fb::Query q(*m_db, *m_tr);
    // This is true for any value but 0, while groups and facilities below need exactly 1. Another
    // value therefore yields the whole company row at most.
    const bool kanri = AccInf.SITEN_KANRI != 0;

    TSitenListRec whole;
    whole.CODE = QStringLiteral(" ");
    whole.NAME = wholeName;
    whole.BLType = 0;
    whole.JigyoType = AMedical ? 0 : 1;

    if (m_readType.contains(vqslHoujin)) {
        // Under access limits the whole company appears only if all facilities are licensed, and
        // its codes are not read. In the other branch it is added without a licence check, with
        // the codes filled in.
        if (m_opcode != -1 && kanri) {
            if (wholeCompanyPermitted(q))
                add(whole, TTextKind::Plain);
        } else {
            readWholeCompanyExtras(q, whole, AMedical);
            add(whole, TTextKind::Plain);
        }
    }
    if (m_readType.contains(vqslGroup) && AccInf.SITEN_KANRI == 1) {
        if (!AMedical) {
            addGroups(q, 1, 1);
        } else {
            addBusinessKinds(q);
            // Medical groups take type 5, since type 1 already marks the business kinds in that
            // list.
            if (m_useEntryGroup)
                addGroups(q, 5, 0);
        }
    }
    if (m_readType.contains(vqslSiten)) {
        // When facilities are not managed, one row of the whole company stands in for them. It is
        // skipped if vqslHoujin was asked for too, because that row is then already in the list.
        if (!kanri && !m_readType.contains(vqslHoujin)) {
            TSitenListRec placeholder = whole;
            if (!AMedical)
                placeholder.BumonKanri = AccInf.BUMON_KANRI;
            readWholeCompanyExtras(q, placeholder, AMedical);
            add(placeholder, TTextKind::Plain);
        } else if (AccInf.SITEN_KANRI == 1) {
            addFacilities(q, AMedical, false);
        }
    }
    if (m_readType.contains(vqslBumon)) {
        if (!kanri && !m_readType.contains(vqslHoujin))
            add(whole, TTextKind::Plain);
        else if (AccInf.SITEN_KANRI == 1)
            addFacilities(q, AMedical, true);
    }
}

QString TSitenList::ItemStrings() const
{
    QString out;
    // Each text is followed by a line break, the last one included; an empty list gives an empty
    // string.
    for (int i = 0; i < m_itemCount; ++i)
        out += m_texts.at(i) + QStringLiteral("\r\n");
    return out;
}

QString TSitenList::ItemGetter(int AIndex) const
{
    return inRange(AIndex) ? m_texts.at(AIndex) : QString();
}

QString TSitenList::ItemGetterCode(int AIndex) const
{
    return inRange(AIndex) ? m_items[std::size_t(AIndex)].CODE : QString();
}

QString TSitenList::ItemGetterName(int AIndex) const
{
    return inRange(AIndex) ? m_items[std::size_t(AIndex)].NAME : QString();
}

QString TSitenList::ItemGetterExField(int AIndex) const
{
    return inRange(AIndex) ? m_items[std::size_t(AIndex)].ExField : QString();
}

QString TSitenList::ItemGetterKensakuKey(int AIndex) const
{
    return inRange(AIndex) ? m_items[std::size_t(AIndex)].KensakuKey : QString();
}

QString TSitenList::ItemGetterRendoCode(int AIndex) const
{
    return inRange(AIndex) ? m_items[std::size_t(AIndex)].RendoCode : QString();
}

QString TSitenList::ItemGetterKikanCode(int AIndex) const
{
    return inRange(AIndex) ? m_items[std::size_t(AIndex)].KikanCode : QString();
}

int TSitenList::ItemGetterBLType(int AIndex) const
{
    // An index out of range gives -1 because 0 is a real type, that of the whole company.
    return inRange(AIndex) ? m_items[std::size_t(AIndex)].BLType : -1;
}

int TSitenList::ItemGetterJigyoType(int AIndex) const
{
    return inRange(AIndex) ? m_items[std::size_t(AIndex)].JigyoType : -1;
}

int TSitenList::ItemGetterBumonKanri(int AIndex) const
{
    if (!inRange(AIndex))
        return -1;
    // When facilities are not managed but BUMON_KANRI is set, each valid row answers 1, whatever
    // its record holds.
    if (AccInf.SITEN_KANRI == 0 && AccInf.BUMON_KANRI > 0)
        return 1;
    return m_items[std::size_t(AIndex)].BumonKanri;
}

int TSitenList::ItemGetterColor(int AIndex) const
{
    if (!inRange(AIndex) || m_items[std::size_t(AIndex)].Color == 0)
        return DefaultSitenColor;
    return m_items[std::size_t(AIndex)].Color;
}

int TSitenList::GetListIndex(const QString &ASCODE, int ABLType) const
{
    // The type asked for is not always the one searched. Without managed facilities the rows are
    // of type 0, and a list read for vqslBumon alone has facilities of type 3 only. In such a list
    // a search for "01" with type 2 therefore looks for type 3.
    int wanted = ABLType;
    if (AccInf.SITEN_KANRI == 0)
        wanted = 0;
    else if (m_readType == TVqSitenListSet{vqslBumon})
        wanted = 3;
    for (int i = 0; i < m_itemCount; ++i) {
        const TSitenListRec &rec = m_items[std::size_t(i)];
        if (rec.CODE == ASCODE && rec.BLType == wanted)
            return i;
    }
    return -1;
}

int TSitenList::GetListIndex2(const QString &ASCODE) const
{
    // The type is ignored, so the first match in list order wins: if a group and a facility share
    // a code, the group is found, as groups are added earlier.
    for (int i = 0; i < m_itemCount; ++i)
        if (m_items[std::size_t(i)].CODE == ASCODE)
            return i;
    return -1;
}

QString TSitenList::GetSitenName(const QString &ASCODE, int ABLType) const
{
    const int i = GetListIndex(ASCODE, ABLType);
    return i >= 0 ? m_items[std::size_t(i)].NAME : QString();
}

int TSitenList::GetBumonKanri(const QString &ASCODE, int ABLType) const
{
    const int i = GetListIndex(ASCODE, ABLType);
    // This returns the record's own value, without the override in ItemGetterBumonKanri, and 0
    // rather than -1 when nothing is found.
    return i >= 0 ? m_items[std::size_t(i)].BumonKanri : 0;
}

int TSitenList::GetListIndex_Jigyokbn(int AJigyoKbn, int ABLType) const
{
    // The type is taken as given here, without the replacements GetListIndex makes. Kind 8 with
    // type 1, for example, finds the row addBusinessKinds made for that kind.
    for (int i = 0; i < m_itemCount; ++i) {
        const TSitenListRec &rec = m_items[std::size_t(i)];
        if (rec.JigyoType == AJigyoKbn && rec.BLType == ABLType)
            return i;
    }
    return -1;
}

QString TSitenList::GetRendoCode(const QString &ASCODE) const
{
    // Only rows of type 2 are searched, so a list read without vqslSiten finds no code here.
    if (AccInf.SITEN_KANRI != 0) {
        for (int i = 0; i < m_itemCount; ++i) {
            const TSitenListRec &rec = m_items[std::size_t(i)];
            if (rec.BLType == 2 && rec.CODE == ASCODE)
                return rec.RendoCode;
        }
        return QString();
    }
    // Without managed facilities ASCODE is ignored and the first row answers for the company. The
    // count is tested first because front() must not be called on an empty list.
    return m_itemCount > 0 ? m_items.front().RendoCode : QString();
}

QString TSitenList::GetKikanCode(const QString &ASCODE) const
{
    // The search follows the same rules as GetRendoCode. Only the medical read fills this code, so
    // general data gives an empty string.
    if (AccInf.SITEN_KANRI != 0) {
        for (int i = 0; i < m_itemCount; ++i) {
            const TSitenListRec &rec = m_items[std::size_t(i)];
            if (rec.BLType == 2 && rec.CODE == ASCODE)
                return rec.KikanCode;
        }
        return QString();
    }
    return m_itemCount > 0 ? m_items.front().KikanCode : QString();
}
