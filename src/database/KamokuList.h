#pragma once
// Pickers of the open company data set: TKamokuList reads its accounts (of
// one facility or all), filtered by balance-sheet or profit-and-loss side,
// by account group and by a list of excluded accounts; THojoList reads the
// sub-accounts of one account. Each item has a display text for a combo box
// ("code:name") or a three-column filter combo ("code", reading, name), and
// optionally the stored extra-field text of its account or sub-account.
//
// Every code in a condition is bound, never pasted into the statement. Rows
// are read into growing lists.
//
// Transactions: a read starts the data set's transaction only when none is
// active and commits only what it started. An error is reported only when
// the read started the transaction, and is raised again in every case;
// ItemCount then stays 0.
#include <QString>
#include <QStringList>

#include <vector>

class TDM;
namespace fb {
class Database;
class Transaction;
} // namespace fb

struct TKamokuListRec {
    QString GCODE;    // account group (GROUPM0)
    QString CODE;     // internal account code (KCODE)
    QString USERCODE; // the code the user sees
    QString NAME;
    QString BPFLG;    // "B" balance sheet, "P" profit and loss
    int Work1 = 0;    // not used by the list
    QString KANA;
    QString ExField;
    QString KensakuKey; // not filled by the list
    int LTCODE = 910;
    int RTCODE = 910;
    int ZeirituKbn = 0;

    bool operator==(const TKamokuListRec &) const = default;
};

struct THojoListRec {
    QString CODE; // HCODE
    QString NAME;
    QString KANA;
    QString ExField;
    QString KensakuKey; // not filled by the list
    int LTCODE = 910;
    int RTCODE = 910;
    int ZeirituKbn = 0;

    bool operator==(const THojoListRec &) const = default;
};

class TKamokuList {
public:
    TKamokuList();
    explicit TKamokuList(TDM &ADM);

    // Reads the accounts of facility ASCODE (empty: every facility).
    void Execute(const QString &ASCODE);
    void Clear();
    void SetTransaction(fb::Transaction &AIBTransaction);

    QString TopItem() const { return FTopItem; }
    void SetTopItem(const QString &AValue) { FTopItem = AValue; }
    QString SCODE() const { return FSCODE; }
    // "B" or "P"; "P" also excludes the sundry account (AccInf.SHOKUTI).
    void SetSelectBP(const QString &AValue) { FSelectBP = AValue; }
    void SetSelectGroups(const QStringList &AValue) { FSelectGroups = AValue; }
    void SetKinsiKamoku(const QStringList &AValue) { FKinsiKamoku = AValue; }
    const QStringList &KinsiKamoku() const { return FKinsiKamoku; }
    void SetUseFilterCombo(bool AValue) { FUseFilterCombo = AValue; }
    bool ExFieldSansyoFlg() const { return FExFieldSansyoFlg; }
    void SetExFieldSansyoFlg(bool AValue) { FExFieldSansyoFlg = AValue; }

    int ItemCount() const { return FItemCount; }
    QString ItemStrings() const;
    const std::vector<TKamokuListRec> &Items() const { return FItems; }

    // Empty text outside 0..ItemCount-1; tax codes 910 and rate kind 0 there.
    QString ItemGetter(int AIndex) const;
    QString ItemGetterGCode(int AIndex) const;
    QString ItemGetterCode(int AIndex) const;
    QString ItemGetterUserCode(int AIndex) const;
    QString ItemGetterName(int AIndex) const;
    QString ItemGetterBPFlg(int AIndex) const;
    QString ItemGetterExField(int AIndex) const;
    QString ItemGetterKensakuKey(int AIndex) const;
    int ItemGetterLTCODE(int AIndex) const;
    int ItemGetterRTCODE(int AIndex) const;
    int ItemGetterZeirituKbn(int AIndex) const;

    int GetListIndex(const QString &AUSERCODE) const;
    int GetListIndex2(const QString &AKCODE) const;
    QString KCODEtoUC_KCODE(const QString &AKCODE) const;
    QString UC_KCODEtoKCODE(const QString &AUC_KCODE) const;

    // Writes the account's extra-field text; the held items stay as they are.
    void UpdateExField(const QString &AUKCODE, const QString &AExField);
    // Bit 1: the account has sub-accounts; bit 2: it has departments. 0 on any error.
    int IsHojoBumon(const QString &AUC_KCODE);

private:
    bool inRange(int AIndex) const { return AIndex >= 0 && AIndex < FItemCount && AIndex < int(FItems.size()); }
    void read(const QString &ASCODE);

    fb::Database *FDatabase;
    fb::Transaction *FTransaction;
    std::vector<TKamokuListRec> FItems;
    QStringList FItemString;
    int FItemCount = 0;
    QString FTopItem;
    QString FSCODE;
    QString FSelectBP;
    QStringList FSelectGroups;
    QStringList FKinsiKamoku;
    bool FUseFilterCombo = false;
    bool FExFieldSansyoFlg = false;
};

class THojoList {
public:
    THojoList();
    explicit THojoList(TDM &ADM);

    // The sub-accounts of the account with user code AUSERCODE, of facility
    // ASCODE (empty: every facility). The blank code is never listed.
    void Execute(const QString &ASCODE, const QString &AUSERCODE);
    void Clear();
    void SetTransaction(fb::Transaction &AIBTransaction);

    QString TopItem() const { return FTopItem; }
    void SetTopItem(const QString &AValue) { FTopItem = AValue; }
    QString SCODE() const { return FSCODE; }
    QString USERCODE() const { return FUSERCODE; }
    void SetUseFilterCombo(bool AValue) { FUseFilterCombo = AValue; }
    bool ExFieldSansyoFlg() const { return FExFieldSansyoFlg; }
    void SetExFieldSansyoFlg(bool AValue) { FExFieldSansyoFlg = AValue; }

    int ItemCount() const { return FItemCount; }
    QString ItemStrings() const;
    const std::vector<THojoListRec> &Items() const { return FItems; }

    QString ItemGetter(int AIndex) const;
    QString ItemGetterCode(int AIndex) const;
    QString ItemGetterName(int AIndex) const;
    QString ItemGetterExField(int AIndex) const;
    QString ItemGetterKensakuKey(int AIndex) const;
    int ItemGetterLTCODE(int AIndex) const;
    int ItemGetterRTCODE(int AIndex) const;
    int ItemGetterZeirituKbn(int AIndex) const;

    int GetListIndex(const QString &AHCODE) const;
    void UpdateExField(const QString &AKCODE, const QString &AHCODE, const QString &AExField);

private:
    bool inRange(int AIndex) const { return AIndex >= 0 && AIndex < FItemCount && AIndex < int(FItems.size()); }
    void read(const QString &ASCODE, const QString &AUSERCODE);

    fb::Database *FDatabase;
    fb::Transaction *FTransaction;
    std::vector<THojoListRec> FItems;
    QStringList FItemString;
    int FItemCount = 0;
    QString FTopItem;
    QString FSCODE;
    QString FUSERCODE;
    bool FUseFilterCombo = false;
    bool FExFieldSansyoFlg = false;
};
