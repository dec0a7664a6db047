#pragma once
// The departments of the open company data set, for the whole data set or
// one facility, optionally headed by department groups and a caller's top
// entry, each with a display text for a combo box or a three-column filter
// combo. Also: a department's extra-field text, temporary department groups
// (a group row and its member rows as a work set of departments), the
// members of a group, and two rules on list types.
//
// Transactions: a read starts the data set's transaction only when none is
// active and commits only what it started; an error is reported only when
// the read started it and is raised again in every case (ItemCount stays 0).
// Rows are read into growing lists.
#include <QString>
#include <QStringList>

#include <vector>

class TDM;
namespace fb {
class Database;
class Transaction;
} // namespace fb

struct TBumonListRec {
    QString CODE; // BCODE or GCODE; empty for the top entry
    QString NAME;
    int BType = 1; // 0 group, 1 department (also the top entry)
    QString ExField;
    QString KensakuKey; // not filled by the list

    bool operator==(const TBumonListRec &) const = default;
};

class TBumonList {
public:
    TBumonList();
    explicit TBumonList(TDM &ADM);

    // Every department (facility ASCODE must keep departments unless Zentai).
    void Execute(const QString &ASCODE);
    // The departments facility ASCODE uses, with the groups that hold one.
    void Execute2(const QString &ASCODE);
    void Clear();
    void SetTransaction(fb::Transaction &AIBTransaction);

    QString SCODE() const { return FSCODE; }
    bool Zentai() const { return FZentai; }
    void SetZentai(bool AValue) { FZentai = AValue; }
    bool GroupAdd() const { return FGroupAdd; }
    void SetGroupAdd(bool AValue) { FGroupAdd = AValue; }
    QString TopItem() const { return FTopItem; }
    void SetTopItem(const QString &AValue) { FTopItem = AValue; }
    bool RemoveCommon() const { return FRemoveCommon; }
    void SetRemoveCommon(bool AValue) { FRemoveCommon = AValue; }
    // Departments 80..99 can be left out of medical-corporation data only.
    bool RemoveGenka() const { return FRemoveGenka; }
    void SetRemoveGenka(bool AValue);
    void SetUseFilterCombo(bool AValue) { FUseFilterCombo = AValue; }
    bool ExFieldSansyoFlg() const { return FExFieldSansyoFlg; }
    void SetExFieldSansyoFlg(bool AValue) { FExFieldSansyoFlg = AValue; }

    int ItemCount() const { return FItemCount; }
    QString ItemStrings() const;
    const std::vector<TBumonListRec> &Items() const { return FItems; }

    QString ItemGetter(int AIndex) const;
    QString ItemGetterCode(int AIndex) const;
    QString ItemGetterName(int AIndex) const;
    QString ItemGetterExField(int AIndex) const;
    QString ItemGetterKensakuKey(int AIndex) const;
    int ItemGetterType(int AIndex) const; // -1 outside

    // First item whose code equals ABCODE trimmed and whose type is ABumonType.
    int GetListIndex(const QString &ABCODE, int ABumonType) const;
    void UpdateExField(const QString &ABCODE, const QString &AExField);

    // Replaces group AGCODE by a temporary group of the departments in
    // ABumonList (one code per line). All or nothing: on an error a
    // transaction started here is rolled back. Never raises or reports.
    bool InsertTempBumonGroup(const QString &AGCODE, const QString &ABumonList);
    bool DeleteTempBumonGroup(const QString &AGCODE);
    // The member codes, each followed by "\r".
    QString GetBumonKosei(const QString &AGCODE);

    static int BumonTypeChosei(int ABumonType);
    int BLTypeChosei(int ABLType, const QString &ASCODE, const QString &ABCODE, int ABumonType) const;
    static bool IsBumonListSakusei(int ABLType);

private:
    bool inRange(int AIndex) const { return AIndex >= 0 && AIndex < FItemCount && AIndex < int(FItems.size()); }
    void run(const QString &ASCODE, bool AOfFacility);
    void read(const QString &ASCODE, bool AOfFacility);
    QString exclusionList() const;
    void add(const TBumonListRec &ARec, const QString &APlain, const QString &AFilter);

    fb::Database *FDatabase;
    fb::Transaction *FTransaction;
    std::vector<TBumonListRec> FItems;
    QStringList FItemString;
    int FItemCount = 0;
    QString FSCODE;
    bool FZentai = false;
    bool FGroupAdd = false;
    QString FTopItem;
    bool FRemoveCommon = false;
    bool FRemoveGenka = false;
    bool FUseFilterCombo = false;
    bool FExFieldSansyoFlg = false;
};
