#pragma once
// The operators logged on at the moment, as the system database's table
// LOGONUSERLIST records them (every running program of the product family
// writes a row at log-on and deletes it at exit). The list is a snapshot
// taken by Execute.
#include "platform/fb/Query.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TDM;

struct TLoginUserListRec {
    int CODE = 0;   // operator code
    QString NAME;   // operator name
    QString PCNAME; // computer name

    bool operator==(const TLoginUserListRec &) const = default;
};

class TLoginUserList {
public:
    virtual ~TLoginUserList();

    // No items, no texts, count 0, own code 0.
    void Clear();
    // Index of the first item of the operator code; -1 when none.
    int GetListIndex(int AOpCode) const;

    // Item text "code:name", code and name; an empty text or 0 for an index
    // outside 0..ItemCount-1.
    QString ItemGetter(int AIndex) const;
    int ItemGetterCode(int AIndex) const;
    QString ItemGetterName(int AIndex) const;

    QString Item(int AIndex) const { return ItemGetter(AIndex); }
    int ItemCode(int AIndex) const { return ItemGetterCode(AIndex); }
    QString ItemName(int AIndex) const { return ItemGetterName(AIndex); }
    int ItemCount() const { return FItemCount; }
    // Every item text followed by CR LF.
    QString ItemStrings() const;
    const QList<TLoginUserListRec> &Records() const { return FLoginUserListRec; }

    virtual void Execute(int AGroupID, int AOpCode, bool AMySelf) = 0;
    virtual void SetTransaction(fb::Transaction &AIBTransaction) = 0;

protected:
    TLoginUserList() = default;

    std::unique_ptr<fb::Query> FIBSQL1;
    QList<TLoginUserListRec> FLoginUserListRec;
    QStringList FItemString;
    int FItemCount = 0;
    int FGroupID = 0;
    int FOpCode = 0;
    bool FMySelf = false;
};

// The list read from the system database.
class TLoginUserListOnDef : public TLoginUserList {
public:
    // On the data module DM (fb::Error when there is none).
    TLoginUserListOnDef();
    // On the system database and transaction of ADM.
    explicit TLoginUserListOnDef(TDM &ADM);

    // Lists the operators of group AGroupID; without AMySelf the log-on rows
    // whose own code (LOGONUSERLIST.OPCODE) is AOpCode are left out. One
    // operator logged on from two computers gives two items. An error is
    // reported (when Execute started the transaction) and passed on.
    void Execute(int AGroupID, int AOpCode, bool AMySelf) override;
    // Later statements run in AIBTransaction (on its database).
    void SetTransaction(fb::Transaction &AIBTransaction) override;
};
