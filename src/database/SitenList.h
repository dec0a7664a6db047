#pragma once
// The facilities (branches) an operator may choose from, read from the open
// data set for combo boxes and three-column filter combos: the whole
// company, groups, the facilities and the facilities that keep departments,
// in that order, each with a display text.
//
// Rights: unless the logged-on operator's data access is unrestricted, only
// the facilities licensed to the operator (OPLICENSE) are read, and a group
// or the whole company only when every facility in it is licensed.
//
// Two layouts (AccInf.ZaimuDataType): general data, and medical-corporation
// data, whose facilities carry a business kind (JK_JIGYOU 1, 2, 4, 8) and
// whose groups are business kinds and entry groups.
#include "foundation/AccEnums.h"

#include <QString>
#include <QStringList>

#include <vector>

class TDM;
namespace fb {
class Database;
class Transaction;
class Query;
} // namespace fb

struct TSitenListRec {
    QString CODE;        // facility or group code; " " for the whole company and business kinds
    QString NAME;
    int BLType = 0;      // 0 whole company, 1 group / business kind, 2 facility, 3 with departments, 5 entry group
    int JigyoType = 0;   // business kind
    int BumonKanri = 0;  // department flag
    QString ExField;     // not filled by the list
    QString KensakuKey;  // not filled by the list
    int Color = 0;
    QString RendoCode;
    QString KikanCode;   // medical data only

    bool operator==(const TSitenListRec &) const = default;
};

class TSitenList {
public:
    // On DM (which must exist) / on ADM: the data set's database and its
    // main transaction.
    TSitenList();
    explicit TSitenList(TDM &ADM);
    // On the database of AIBTransaction, read in it (no data module needed).
    explicit TSitenList(fb::Transaction &AIBTransaction);
    ~TSitenList();
    TSitenList(const TSitenList &) = delete;
    TSitenList &operator=(const TSitenList &) = delete;

    // Reads the list for operator AOPCODE (-1 every facility). General data
    // always uses entry groups; medical data keeps the current choice.
    // Errors are reported ("支店リストの取得に失敗しました。") and raised
    // again; ItemCount then stays 0.
    void Execute(int AOPCODE);
    // As above; medical data first stores AUseEntryGroup.
    void Execute(int AOPCODE, bool AUseEntryGroup);
    void Clear();
    // Later reads run in AIBTransaction (on its database).
    void SetTransaction(fb::Transaction &AIBTransaction);

    void SetReadType(TVqSitenListSet AReadType) { m_readType = AReadType; }
    TVqSitenListSet ReadType() const { return m_readType; }
    int OPCODE() const { return m_opcode; }
    int SelectJigyoKbn() const { return m_selectJigyoKbn; }
    void SetSelectJigyoKbn(int AValue) { m_selectJigyoKbn = AValue; }
    bool UseHonbu() const { return m_useHonbu; }
    void SetUseHonbu(bool AValue) { m_useHonbu = AValue; }
    void SetUseFilterCombo(bool AValue) { m_useFilterCombo = AValue; }
    bool GroupAdd() const { return m_groupAdd; }
    void SetGroupAdd(bool AValue) { m_groupAdd = AValue; }
    bool ExFieldSansyoFlg() const { return m_exFieldSansyoFlg; }
    void SetExFieldSansyoFlg(bool AValue) { m_exFieldSansyoFlg = AValue; }

    int ItemCount() const { return m_itemCount; }
    // Every display text, each followed by a line break.
    QString ItemStrings() const;
    const QStringList &ItemTexts() const { return m_texts; }
    // The items read (also those of a read that failed part-way).
    const std::vector<TSitenListRec> &Items() const { return m_items; }

    // Per index; outside 0..ItemCount-1 texts are empty and numbers -1.
    QString ItemGetter(int AIndex) const;
    QString ItemGetterCode(int AIndex) const;
    QString ItemGetterName(int AIndex) const;
    QString ItemGetterExField(int AIndex) const;
    QString ItemGetterKensakuKey(int AIndex) const;
    QString ItemGetterRendoCode(int AIndex) const;
    QString ItemGetterKikanCode(int AIndex) const;
    int ItemGetterBLType(int AIndex) const;
    int ItemGetterJigyoType(int AIndex) const;
    // 1 for every item of a data set that keeps departments but no facilities.
    int ItemGetterBumonKanri(int AIndex) const;
    // 16756608 outside the range or for an item without a colour.
    int ItemGetterColor(int AIndex) const;

    // Index of the first item with code ASCODE and the wanted list type: 0
    // without facility management, 3 when only departments are read,
    // otherwise ABLType; -1 when none.
    int GetListIndex(const QString &ASCODE, int ABLType) const;
    // Index of the first item with code ASCODE, whatever its type.
    int GetListIndex2(const QString &ASCODE) const;
    QString GetSitenName(const QString &ASCODE, int ABLType) const;
    int GetBumonKanri(const QString &ASCODE, int ABLType) const;
    int GetListIndex_Jigyokbn(int AJigyoKbn, int ABLType) const;
    // With facility management the code of the facility (list type 2)
    // ASCODE; otherwise that of the first item.
    QString GetRendoCode(const QString &ASCODE) const;
    QString GetKikanCode(const QString &ASCODE) const;

private:
    void readList(bool AMedical);
    void runRead(bool AMedical);
    QString wholeCompanyName() const;
    // How an item is shown: by name, "(code):name" or "code:name".
    enum class TTextKind { Plain, Group, Facility };
    void add(const TSitenListRec &ARec, TTextKind AKind);
    QString displayText(const TSitenListRec &ARec, TTextKind AKind) const;
    bool inRange(int AIndex) const { return AIndex >= 0 && AIndex < m_itemCount; }
    // Reads the extras of the SISETUMST row with an empty code into ARec.
    void readWholeCompanyExtras(fb::Query &q, TSitenListRec &ARec, bool AKikanToo);
    bool wholeCompanyPermitted(fb::Query &q);
    void addGroups(fb::Query &q, int ABLType, int AJigyoType);
    void addFacilities(fb::Query &q, bool AMedical, bool ABumon);
    void addBusinessKinds(fb::Query &q);

    fb::Database *m_db = nullptr;
    fb::Transaction *m_tr = nullptr;
    std::vector<TSitenListRec> m_items;
    QStringList m_texts;
    int m_itemCount = 0;
    TVqSitenListSet m_readType;
    int m_opcode = 0;
    int m_selectJigyoKbn = 0;
    bool m_useHonbu = true;
    bool m_useFilterCombo = false;
    bool m_groupAdd = false;
    bool m_exFieldSansyoFlg = false;
    bool m_useEntryGroup = true;
};
